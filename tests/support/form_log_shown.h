#pragma once
// Whether a control opened the exchange-log window; it is closed again for what follows.
#include "control/form_log.h"

namespace vexa3::test
{

inline bool FormLogShownThenClosed()
{
    const bool shown = FormLog != nullptr && FormLog->isVisible();
    if (FormLog != nullptr)
        FormLog->close();
    return shown;
}

} // namespace vexa3::test
