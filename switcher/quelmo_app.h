#pragma once

#include "dlgapp/win_app.h"

// The mode switcher's application: marks its presence with three named mutexes and, unless
// another switcher or a download runs, runs the switch window.
class CQuelmoApp : public CWinApp {
public:
    BOOL InitInstance() override;
};
