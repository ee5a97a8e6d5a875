#pragma once

// Hardware IDs compare in upper case; only a to z change, as INF readers expect.
inline void UpperCaseAscii(wchar_t* text)
{
    for (; *text; ++text) {
        if (*text >= L'a' && *text <= L'z')
            *text = static_cast<wchar_t>(*text - L'a' + L'A');
    }
}
