#include "snapshot_name.h"

#include <gtest/gtest.h>

#include <set>

namespace vantrel {
namespace {

const QDate kFifthOfMarch(2019, 3, 5);

TEST(SnapshotFileNameTest, PrefixDayAndSequence) {
    struct Case {
        QString prefix;
        QDate date;
        int sequence;
        QString name;
    };
    const Case cases[] = {
        {"C:\\SNAP\\", kFifthOfMarch, 1, "C:\\SNAP\\vantrel_05032019.bmp"},
        {"", kFifthOfMarch, 1, "vantrel_05032019.bmp"},
        {"C:\\SNAP", kFifthOfMarch, 1, "C:\\SNAPvantrel_05032019.bmp"},
        {"/home/Ham/my snaps/", QDate(2026, 12, 31), 1, "/home/Ham/my snaps/vantrel_31122026.bmp"},
        {"/snaps/", kFifthOfMarch, 2, "/snaps/vantrel_05032019_2.bmp"},
        {"/snaps/", kFifthOfMarch, 12, "/snaps/vantrel_05032019_12.bmp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnapshotFileName(c.prefix, c.date, c.sequence), c.name) << c.name.toStdString();
    }
}

TEST(PngFileNameTest, OnlyTheExtensionChanges) {
    EXPECT_EQ(PngFileName("C:\\SNAP\\vantrel_05032019.bmp"), "C:\\SNAP\\vantrel_05032019.png");
    // The converter writes beside the BMP, so a "bmp" in the folder name must stay.
    EXPECT_EQ(PngFileName("/data/bmp/vantrel_05032019_2.bmp"), "/data/bmp/vantrel_05032019_2.png");
}

TEST(FreeSnapshotFileNameTest, SkipsNamesWhoseBmpOrPngExists) {
    struct Case {
        std::set<QString> existing;
        QString name;
    };
    const Case cases[] = {
        {{}, "/s/vantrel_05032019.bmp"},
        {{"/s/vantrel_04032019.bmp"}, "/s/vantrel_05032019.bmp"},
        {{"/s/vantrel_05032019.bmp"}, "/s/vantrel_05032019_2.bmp"},
        {{"/s/vantrel_05032019.png"}, "/s/vantrel_05032019_2.bmp"},
        {{"/s/vantrel_05032019.png", "/s/vantrel_05032019_2.bmp"}, "/s/vantrel_05032019_3.bmp"},
    };
    for (const Case& c : cases) {
        const auto exists = [&](const QString& path) { return c.existing.count(path) > 0; };
        EXPECT_EQ(FreeSnapshotFileName("/s/", kFifthOfMarch, exists), c.name)
            << c.name.toStdString();
    }
}

TEST(FreeSnapshotFileNameTest, EndsEvenWhenEveryNameIsTaken) {
    const QString name =
        FreeSnapshotFileName("", kFifthOfMarch, [](const QString&) { return true; });
    EXPECT_TRUE(name.startsWith("vantrel_05032019_")) << name.toStdString();
}

}  // namespace
}  // namespace vantrel
