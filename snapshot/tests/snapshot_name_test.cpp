/*
 * Checks the naming functions with a fixed date and in-memory sets of taken names, so no test
 * depends on the disk or the clock.
 */
#include "snapshot_name.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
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
    // The third case shows that no separator is added: "C:\\SNAP" yields
    // "C:\\SNAPvantrel_05032019.bmp"; sequence 1 has no suffix, 12 gets "_12".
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
    // A file of another day does not block today's name, and a taken PNG alone is enough to move
    // on to sequence 2.
    const Case cases[] = {
        {{}, "/s/vantrel_05032019.bmp"},
        {{"/s/vantrel_04032019.bmp"}, "/s/vantrel_05032019.bmp"},
        {{"/s/vantrel_05032019.bmp"}, "/s/vantrel_05032019_2.bmp"},
        {{"/s/vantrel_05032019.png"}, "/s/vantrel_05032019_2.bmp"},
        {{"/s/vantrel_05032019.png", "/s/vantrel_05032019_2.bmp"}, "/s/vantrel_05032019_3.bmp"},
    };
    for (const Case& c : cases) {
        // A path counts as taken exactly when it is listed in the case's set.
        const auto exists = [&](const QString& path) { return c.existing.count(path) > 0; };
        EXPECT_EQ(FreeSnapshotFileName("/s/", kFifthOfMarch, exists), c.name)
            << c.name.toStdString();
    }
}

TEST(FreeSnapshotFileNameTest, NoNameWhenEveryNameUpToTheLastIsTaken) {
    struct Case {
        std::set<QString> existing;
        std::optional<QString> name;
    };
    // With lastSequence 3, sequence 3 is the last one tried: it is returned while free, and once
    // its BMP or its PNG exists the result is empty.
    const Case cases[] = {
        {{"/s/vantrel_05032019.bmp", "/s/vantrel_05032019_2.png"}, "/s/vantrel_05032019_3.bmp"},
        // Regression: the last name was handed out again although it was taken.
        {{"/s/vantrel_05032019.bmp", "/s/vantrel_05032019_2.png", "/s/vantrel_05032019_3.bmp"},
         std::nullopt},
        {{"/s/vantrel_05032019.bmp", "/s/vantrel_05032019_2.png", "/s/vantrel_05032019_3.png"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const auto exists = [&](const QString& path) { return c.existing.count(path) > 0; };
        EXPECT_EQ(FreeSnapshotFileName("/s/", kFifthOfMarch, exists, 3), c.name)
            << c.existing.size() << " taken";
    }
}

TEST(FreeSnapshotFileNameTest, TriesTenThousandNamesByDefault) {
    QStringList asked;
    const auto everythingTaken = [&](const QString& path) {
        asked.push_back(path);
        return true;
    };
    // Every call answers true, so each of the 10000 sequences is rejected after one call for its
    // BMP; the short-circuit && skips the PNG, giving exactly 10000 recorded paths.
    EXPECT_EQ(FreeSnapshotFileName("", kFifthOfMarch, everythingTaken), std::nullopt);
    // A taken BMP is enough: its PNG is not asked about.
    EXPECT_EQ(asked.size(), 10000);
    EXPECT_EQ(asked.back(), "vantrel_05032019_10000.bmp");
}

}  // namespace
}  // namespace vantrel
