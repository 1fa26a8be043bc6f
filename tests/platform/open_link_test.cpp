// Links leave the game only as plain web links, and never through a shell.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/links.h"
#include "platform/log.h"
#include "platform/open_link.h"
#include "support/game_fixture.h"

namespace velmora::test {
namespace {

TEST(OpenLink, OnlyPlainHttpLinksPass) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://store.example.test/app?id=velmora&hl=en", true},
        {"http://127.0.0.1:8765/videos/promo1.mp4", true},
        {"HTTPS://example.test/", true},
        {"https://example.test/a%20b", true},
        // Printable ASCII a link may hold, right above the space.
        {"https://example.test/#!/page", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"market://details?id=velmora", false},
        {"-https://example.test/", false},
        {"https:example.test", false},
        {"https://", false},
        {"https://example.test/;rm -rf ~", false},
        {"https://example.test/$(touch x)", false},
        {"https://example.test/`id`", false},
        {"https://example.test/a|b", false},
        {"https://example.test/a b", false},
        {"https://example.test/\nsecond", false},
        {"https://example.test/'quoted'", false},
        {"https://example.test/caf\xc3\xa9", false},
    };
    // linkRefusal returns an empty string for a link that may be opened, and some text for one
    // that is refused.
    for (const Case& c : cases) EXPECT_EQ(linkRefusal(c.url).empty(), c.ok) << c.url;
}

// The opener gets the link as its one argument, exactly as given.
TEST(OpenLink, TheOpenerGetsTheLinkAsOneArgument) {
    TempDir dir;
    const std::string opener = dir.str() + "/opener";
    const std::string out = dir.str() + "/args";
    // The script writes the argument count and the first argument to a temporary file and then
    // renames it, so the loop below cannot see a half-written result.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > " << out << ".tmp && mv " << out
                          << ".tmp " << out << "\n";
    chmod(opener.c_str(), 0755);
    // The &, ? and # would mean something to a shell; they arrive unchanged only if none is in
    // between.
    const std::string url = "https://example.test/app?id=velmora&hl=en#top";
    ASSERT_TRUE(openLinkWithoutShell(url, opener));
    // The call can return before the script is done, so the test polls for the file, for about two
    // seconds at least before giving up.
    for (int i = 0; i < 2000 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::ifstream in(out);
    std::string count, arg;
    std::getline(in, count);
    std::getline(in, arg);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, url);

    // Refused links never start it.
    std::filesystem::remove(out);
    // Emptied so that the count below covers just the two refused links.
    log::clear();
    EXPECT_FALSE(openLinkWithoutShell("https://example.test/;touch " + dir.str() + "/owned", opener));
    EXPECT_FALSE(openLinkWithoutShell("ftp://example.test/", opener));
    // An absent file proves little right after the call; the pause gives an opener started by
    // mistake time to leave its trace.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(out));
    // This file would appear if a shell had run the part of the link after the semicolon.
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "/owned"));
    int refusedLines = 0;
    for (const std::string& l : log::lines())
        refusedLines += l.find("open link refused") != std::string::npos;
    EXPECT_EQ(refusedLines, 2);
}

TEST(OpenLink, TheGamesLinksRefuseOtherSchemesBeforeAnyHandler) {
    Links links;
    std::vector<std::string> handed;
    links.setHandler([&](const std::string& u) { handed.push_back(u); });
    links.open("intent://scan/#Intent;scheme=zxing;end");
    links.open("https://example.test/store");
    // The refused link reaches neither the handler nor the list of opened links; the accepted one
    // reaches both.
    EXPECT_EQ(handed, std::vector<std::string>{"https://example.test/store"});
    EXPECT_EQ(links.opened(), std::vector<std::string>{"https://example.test/store"});
}

}  // namespace
}  // namespace velmora::test
