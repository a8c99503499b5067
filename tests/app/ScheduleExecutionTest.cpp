// What the desktop's Schedule Execution hands to `at`: the run's name and its argument list.
#include "app/shell/ScheduleExecution.h"
#include "base/Text.h"

#include <gtest/gtest.h>

using namespace ostrel;

TEST(ScheduleExecution, NameDropsSeparatorsColonsAndScriptExtension)
{
    // Both kinds of separator become an underscore and a colon vanishes, so c:\scripts\login.ol
    // gives c_scripts_login. The .ol text goes even in mid-path, as /a.ol/b.ol gives _a_b, while
    // .ox stays in the name.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        { L"c:\\scripts\\login.ol", L"Ostrel Schedule c_scripts_login" },
        { L"/home/u/login.ol", L"Ostrel Schedule _home_u_login" },
        { L"/home/u/login.ox", L"Ostrel Schedule _home_u_login.ox" },
        { L"/a.ol/b.ol", L"Ostrel Schedule _a_b" },
    };
    for (const auto& [path, name] : cases) {
        SCOPED_TRACE(toUtf8(path));
        EXPECT_EQ(schedule::scheduleName(path), name);
    }
}

TEST(ScheduleExecution, ArgumentsEndWithTheAbsoluteScriptThatNoSwitchCanBe)
{
    struct Case {
        std::string script;
        std::string last;
    };
    // Dot-dot parts are resolved, so /srv/scripts/../run.ox ends as /srv/run.ox. A script directly
    // under the root gains a /./ prefix, which still names the same file.
    const Case cases[] = {
        { "/srv/scripts/run.ox", "/srv/scripts/run.ox" },
        { "/srv/scripts/../run.ox", "/srv/run.ox" },
        { "/run.ox", "/./run.ox" }, // "/run.ox" alone reads as the switch "run.ox"
        { "/-x.ox", "/./-x.ox" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto arguments = schedule::scheduledRunArguments("/opt/ostrel/bin/ostrel", c.script);
        EXPECT_EQ(arguments,
            (std::vector<std::string> { "/opt/ostrel/bin/ostrel", "-playAll", "-nosplash", "-autoExit", c.last }));
    }
    // The full path of a bare name depends on the directory the test runs in, so the check asks
    // only that the last argument is absolute.
    const auto relative = schedule::scheduledRunArguments("ostrel", "run.ox");
    EXPECT_TRUE(std::filesystem::path(relative.back()).is_absolute());
}
