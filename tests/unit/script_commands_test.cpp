// The script commands are one table: what --help lists is what a script may say, and the README
// shows the same list.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Script.h"
#include "support/AppRig.h"

namespace {

// Each test gets its own started app. run() builds a new runner for every line and empties the
// buffer first, so only the app's own state carries over from one line to the next.
struct ScriptFixture : ::testing::Test {
    ScriptFixture() { rig.app.start(); }
    std::string run(std::string_view line, ScriptRunner::Driver driver = {}) {
        out.str("");
        ScriptRunner runner(rig.app, nullptr, std::move(driver), out);
        runner.runLine(line, 1);
        return out.str();
    }
    AppRig rig;
    std::ostringstream out;
};

std::string helpText() {
    std::ostringstream help;
    ScriptRunner::printHelp(help);
    return help.str();
}

}  // namespace

TEST_F(ScriptFixture, EveryListedCommandIsAcceptedAndNothingElse) {
    // This runner is asked only for its table. The lines themselves go through run().
    ScriptRunner runner(rig.app, nullptr, {.wait = [](std::int64_t) {}}, out);
    std::istringstream help(helpText());
    std::vector<std::string> listed;
    for (std::string line; std::getline(help, line);) {
        ASSERT_EQ(line.rfind("  ", 0), 0u) << "each command on an indented line: " << line;
        // Takes the word after the two-space indent: in "  wait MS" the next space is at 6, so 6 -
        // 2 = 4 characters give "wait". With no further space the count is huge and substr stops
        // at the line's end.
        listed.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    // This has to stop the test on a mismatch, because the loop below indexes the table by the
    // position in the help text.
    ASSERT_EQ(listed.size(), runner.commands().size()) << "--help lists the whole table";
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(listed[i]);
        EXPECT_EQ(listed[i], runner.commands()[i].name);
        // Run bare: a command may refuse its missing arguments, but it is never unknown.
        EXPECT_EQ(run(listed[i]).find("unknown command"), std::string::npos) << out.str();
    }
    EXPECT_NE(run("jump 3").find("unknown command 'jump'"), std::string::npos);
    EXPECT_EQ(run("# a comment"), "");
}

TEST_F(ScriptFixture, UsageLinesComeFromTheTable) {
    // Each line breaks its command in another way: a word for a number, an unknown phase, a month
    // and day of one digit, a missing argument.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"wait soon", "usage: wait MS"},
        {"touch 1 2 hop", "usage: touch X Y began|moved|ended|cancelled"},
        {"pickday CAL 2027-1-2", "usage: pickday NAME YYYY-MM-DD"},
        {"press onlyone", "usage: press NAME|alert BUTTON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_NE(run(c.line).find(c.error), std::string::npos) << out.str();
    }
}

TEST_F(ScriptFixture, WhatALinkCannotDoIsSaidPlainly) {
    // The driver can wait but offers nothing else. The console refusal must carry missingWhy in
    // brackets, while for the route and device refusals only the opening words are checked.
    ScriptRunner::Driver driver{.wait = [](std::int64_t) {}, .missingWhy = "faults are typed into the console"};
    EXPECT_NE(run("console pause", driver).find("not on this link: no console simulator to act on (faults are typed "
                                                "into the console)"),
              std::string::npos)
        << out.str();
    EXPECT_NE(run("route 1", driver).find("not on this link: no route map"), std::string::npos) << out.str();
    EXPECT_NE(run("devices", driver).find("not on this link: no device list"), std::string::npos) << out.str();
}

TEST_F(ScriptFixture, AFrontEndsOwnCommandJoinsTheTable) {
    ScriptRunner runner(rig.app, nullptr, {}, out);
    int seen = 0;
    runner.addCommand({"check", "[NAME]", "the layout check", 2, [&](const ScriptRunner::Words& w, int) {
                           seen = static_cast<int>(w.size());
                           return true;
                       }});
    EXPECT_TRUE(runner.runLine("check menu"));
    // The handler's words include the command itself, so "check menu" arrives as two.
    EXPECT_EQ(seen, 2);
    // The runner's own help must show the added command, so it has to print this runner's table
    // and not a fixed list.
    EXPECT_TRUE(runner.runLine("help"));
    EXPECT_NE(out.str().find("  check [NAME]"), std::string::npos) << out.str();
}

TEST(ScriptReadme, TheReadmeListsTheCommandsAsHelpPrintsThem) {
    std::ifstream in(std::string(TRELVO_SOURCE_DIR) + "/README.md");
    std::stringstream readme;
    readme << in.rdbuf();
    // The list must stand in the README as one unbroken run, so a change of order or spacing fails
    // as well as a missing command.
    EXPECT_NE(readme.str().find(helpText()), std::string::npos)
        << "README.md should hold trelvo-headless --help's command list as it prints it:\n"
        << helpText();
}
