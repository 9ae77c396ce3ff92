// Which sources declare strict mode in their directive prologue: those run
// as plain global code rather than as removable eval code.

#include <gtest/gtest.h>

#include <QString>

#include "scripting/script_engine_reset.h"

namespace velmor::ui {
namespace {

TEST(ScriptEngineReset, StrictSourcesAreThoseWhosePrologueSaysSo) {
    struct Case {
        const char* source;
        bool strict;
    };
    const Case cases[] = {
        {"'use strict'; var x = 1;", true},
        {"\"use strict\"\nvar x = 1;", true},
        {"  // a comment\n/* and another */ 'use strict';", true},
        {"\xEF\xBB\xBF'use strict';", true},
        {"'use asm'; 'use strict';", true},
        {"'a'\n'use strict'", true},
        {"var x = 1; 'use strict';", false},
        {"'use strict' + x;", false},
        {"'use\\x20strict';", false},
        {"('use strict');", false},
        {"", false},
        {"'unterminated", false},
        {"// 'use strict'", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptEngineReset::strict_source(QString::fromUtf8(c.source)), c.strict) << c.source;
    }
}

}  // namespace
}  // namespace velmor::ui
