# What ombrix64 does with a driver package on each Windows the kit serves, from the lines of
# package_survey.exe (its header says what each means). scripts/tools/check-package.sh runs it.
#
#   awk -F'\t' -v part=reading|modes|refusals|ids -f package-statement.awk SURVEY_OUTPUT
#
# reading   one row per INF and run of Windows with the same outcome: the models section that
#           ombrix64 reads there, and what it reads (tab-separated, for column)
# modes     per run of Windows with the same outcome, what -i, -p and the cleanup do
# refusals  one line per run of Windows on which -i installs nothing, with the INF to blame;
#           a package folder that ombrix64 refuses as a whole is left to the caller
# ids       every hardware ID of the modes, by Windows

function plural(n, one, many) { return n " " (n == 1 ? one : many) }

# "5.2" or "5.2 to 10.0.10240" for the Windows from index a to index b.
function span(a, b) { return a == b ? windows[a] : windows[a] " to " windows[b] }

$1 == "windows" { windows[++nwindows] = $2; index_of[$2] = nwindows }

$1 == "read" {
    if (!($3 in seen_inf)) { seen_inf[$3] = 1; infs[++ninfs] = $3 }
    outcome = ($5 > 0) ? $4 "\t" plural($5, "hardware ID", "hardware IDs") : ($4 == "" ? "-" : $4) "\tnone: " $7
    if ($5 > 0 && $6 == "no") {
        outcome = outcome " (" $7 ")"
        tool_only[$3, $2] = 1
    }
    reading[$3, $2] = outcome
    why[$3, $2] = $7
}

$1 == "unlisted" { unlisted[$2] = 1 }
$1 == "stopped" { stopped[$2] = $3 }
$1 == "serve" {
    served[$2]++
    serve_ids[$2] = serve_ids[$2] "  -i serves " $3 ($4 == "-" ? ", which no package INF installs" : " with " $4) "\n"
    if ($4 == "-") { unserved[$2]++; next }
    if (!(($2, $4) in installs)) order[$2] = order[$2] "\t" $4
    installs[$2, $4]++
}
$1 == "filter" {
    tries[$2]++
    serve_ids[$2] = serve_ids[$2] "  -p tries " $3 "\n"
}
$1 == "first" {
    if (!(($2, $4) in first_seen)) {
        first_seen[$2, $4] = 1
        firsts[$2] = firsts[$2] (firsts[$2] == "" ? "" : ", ") $4 " (" $3 ")"
    }
    serve_ids[$2] = serve_ids[$2] "  the cleanup matches " $4 ", the first of " $3 "\n"
}
$1 == "filterinf" { filterinf = $2 }

# Why -i installs nothing on Windows w, or "" when it installs something.
function install_nothing(w,    n, blame) {
    if (w in unlisted) return "ombrix64 refuses the package folder and ends with -1"
    if (w in stopped) return stopped[w] " stops it (" why[stopped[w], w] ")"
    if (!(w in served)) return "no package INF names a device for this Windows"
    if (unserved[w] < served[w]) return ""
    blame = ""
    for (n = 1; n <= ninfs; n++)
        if ((infs[n], w) in tool_only) blame = blame (blame == "" ? "" : ", ") infs[n]
    return "the devices of the " plural(served[w], "hardware ID", "hardware IDs") " it serves get none, as 64-bit Windows reads no models of " blame " here"
}

function install_statement(w,    nothing, text, n, k, list) {
    nothing = install_nothing(w)
    if (nothing != "") return "installs nothing: " nothing
    n = split(substr(order[w], 2), list, "\t")
    text = ""
    for (k = 1; k <= n; k++) text = text (k == 1 ? "" : ", ") installs[w, list[k]] " from " list[k]
    text = "installs a driver on the devices of " plural(served[w] - unserved[w], "hardware ID", "hardware IDs") ": " text
    if (unserved[w] > 0)
        text = text "; the devices of " plural(unserved[w], "hardware ID", "hardware IDs") " more that it serves get none, as 64-bit Windows installs them from no package INF here"
    return text
}

function filter_statement(w) {
    if (w in unlisted) return "ends with -1"
    if (filterinf == "") return "installs no filter: the package has no Pellorad.inf"
    if (!(w in tries)) return "tries no hardware ID: " filterinf " (" why[filterinf, w] ")"
    return "tries the " plural(tries[w], "hardware ID", "hardware IDs") " of " filterinf " in turn, until one installs"
}

function cleanup_statement(w) {
    if (w in unlisted) return "ends with -1"
    if (firsts[w] == "") return "removes no stored INF: no package INF has a first hardware ID here"
    return "removes each stored INF whose first hardware ID is one of " firsts[w]
}

END {
    if (part == "reading") {
        for (n = 1; n <= ninfs; n++) {
            from = 1
            for (w = 2; w <= nwindows + 1; w++) {
                if (w <= nwindows && reading[infs[n], windows[w]] == reading[infs[n], windows[from]]) continue
                printf "%s\t%s\t%s\n", infs[n], span(from, w - 1), reading[infs[n], windows[from]]
                from = w
            }
        }
    }
    if (part == "modes") {
        for (w = 1; w <= nwindows; w++)
            statement[w] = install_statement(windows[w]) "\n" filter_statement(windows[w]) "\n" cleanup_statement(windows[w])
        from = 1
        for (w = 2; w <= nwindows + 1; w++) {
            if (w <= nwindows && statement[w] == statement[from]) continue
            split(statement[from], lines, "\n")
            printf "  %s\n    -i       %s\n    -p       %s\n    cleanup  %s\n", span(from, w - 1), lines[1], lines[2], lines[3]
            from = w
        }
    }
    if (part == "refusals") {
        for (w = 1; w <= nwindows; w++) {
            nothing_on[w] = (windows[w] in unlisted) ? "" : install_nothing(windows[w])
            fix[w] = (windows[w] in stopped) \
                ? "mend " stopped[windows[w]] " so that ombrix64 reads its models to their end, or take it out of the package" \
                : "give the package models that 64-bit Windows of that version installs from"
        }
        from = 1
        for (w = 2; w <= nwindows + 1; w++) {
            if (w <= nwindows && nothing_on[w] == nothing_on[from]) continue
            if (nothing_on[from] != "") printf "%s\t%s\t%s\n", span(from, w - 1), nothing_on[from], fix[from]
            from = w
        }
    }
    if (part == "ids") {
        for (w = 1; w <= nwindows; w++)
            printf "%s\n%s", windows[w], serve_ids[windows[w]]
    }
}
