#include "platform/linktarget.h"

#include "support/tempdir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace tarnwick;
using namespace tarnwick::test;

// The rules of links that are made below a target folder, against a folder that already holds links
// of every kind (as a user's folder may, or as earlier entries of the same archive left it).
TEST(LinkTarget, ResolvesAgainstWhatIsOnDiskAndStaysInside) {
    TempDir tmp;
    const QString root = tmp.mkdir("root");
    const QString outside = tmp.mkdir("outside");
    tmp.write("root/d/f", "f");
    for (const auto& [name, target] : std::initializer_list<std::pair<const char*, QString>>{
             {"in", "d"},               // inside
             {"chain", "in"},           // a link to a link, inside
             {"d/back", ".."},          // back to the top: inside
             {"abs", outside},          // absolute
             {"up", ".."},              // above the top
             {"loop", "loop"},          // never resolves
             {"detour", "d/../d"},      // inside today, but only while "d" stays a folder
             {"dangling", "gone/x"},    // nothing there yet
             {"viaup", "up/root/d"}}) { // out and back in
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(root + "/" + name).constData()),
                  0)
            << name;
    }
    struct Case {
        std::vector<std::string> folder; // where the link is made
        std::string target;
        bool inside;
    };
    const std::vector<Case> cases = {
        {{}, "d/f", true},
        {{}, "in/f", true},
        {{}, "chain/back/chain", true},
        {{"d"}, "back/in/f", true},
        {{"d"}, "..", true},
        {{"d"}, "../in", true},
        {{}, "dangling/y", true}, // stops at the missing name; the rest only descends
        {{}, "d/f/x", true},      // stops at a file
        {{}, "new/x", true},      // nothing there yet
        {{}, "abs", false},
        {{}, "abs/x", false},
        {{}, "up/root/d", false},
        {{}, "viaup", false},
        {{}, "loop/x", false},
        {{}, "detour/f", false},
        {{}, "..", false},
        {{"d"}, "../..", false},
        {{"d"}, "f/../..", false},   // climbs after descending
        {{}, "new/../d", false},     // "new" could later be a link
        {{"d"}, "..\\..\\x", false}, // "\" counts as a separator for climbing
        {{}, std::string("..\0x", 4), false},
        {{"d"}, std::string("f\0", 2), false},
        {{}, "/etc", false},
        {{}, "C:/x", false},
        {{}, "", false},
    };
    const int rootFd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(rootFd, 0);
    for (const Case& c : cases) {
        std::string where;
        for (const std::string& part : c.folder)
            where += part + "/";
        EXPECT_EQ(platform::linkStaysInside(rootFd, c.folder, c.target), c.inside)
            << where << " -> " << c.target;
    }
    ::close(rootFd);
}
