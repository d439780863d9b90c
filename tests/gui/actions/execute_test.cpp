// Execute File starts real programs: small scripts that leave a marker, and, where Wine is
// installed, a Windows program of a Wine prefix.
#include "kiv/gui/actions/action_clicks.h"
#include "platform/dosfs/filesystem.h"
#include "tests/support/line_list.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/widgets/recording_dialogs.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using kiv::actions::Action;
using kiv::testing::LineList;
using kiv::testing::TempPrefix;

// Waits (boundedly) for a started program to leave its marker; the marker's text, or empty.
std::string waitForMarker(const fs::path& marker, int seconds = 20) {
    for (int i = 0; i < seconds * 50 && !fs::exists(marker); ++i)
        QTest::qWait(20);
    QTest::qWait(50); // let the writer finish its line
    return fs::exists(marker) ? TempPrefix::readHostFile(marker) : std::string();
}

void writeScript(const fs::path& file, const std::string& body) {
    TempPrefix::writeHostFile(file, "#!/bin/sh\n" + body);
    fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add);
}

TEST(ExecuteFile, StartsTheFourKindsOfProgramFromEitherWindow) {
    TempPrefix prefix;
    kiv::testing::RecordingDialogs dialogs;
    const fs::path games = prefix.driveC() / "my games";
    // Each script notes how many arguments it got: the path is no argument, and no shell split
    // it at its blank.
    for (const char* name : {"setup.exe", "go.bat", "edit.com", "dos.pif"})
        writeScript(games / name, std::string("echo \"$#\" > '") + name + ".marker'\n");

    for (const char* name : {"setup.exe", "go.bat"}) {
        LineList lstNew({"a.txt", name}, 1), lstDel;
        kiv::actions::runInMain(
            prefix.fs(), kiv::platformServices(), Action::Execute,
            kiv::actions::checkedFolder(prefix.fs(), "c:\\my games\\", "c:\\my games\\"), lstNew,
            lstDel);
    }
    for (const char* name : {"edit.com", "dos.pif"}) {
        LineList lstNew({"c:\\my games\\", std::string("\t") + name}, 1), lstDel;
        kiv::actions::runInDriveCheck(prefix.fs(), kiv::platformServices(), Action::Execute, lstNew,
                                      lstDel);
    }
    for (const char* name : {"setup.exe", "go.bat", "edit.com", "dos.pif"})
        EXPECT_EQ(waitForMarker(games / (std::string(name) + ".marker")), "0\n") << name;
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST(ExecuteFile, StartsNothingForOtherNames) {
    TempPrefix prefix;
    const fs::path games = prefix.driveC() / "games";
    // Programs all of them, but their names do not say so.
    for (const char* name : {"SETUP.EXE", "readme.txt", "setup"})
        writeScript(games / name, "echo started > started.marker\n");
    for (const char* name : {"SETUP.EXE", "readme.txt", "setup"})
        EXPECT_FALSE(kiv::actions::executeFile(prefix.fs(), {"c:\\games\\", name},
                                               kiv::platformServices().startProgram))
            << name;
    EXPECT_FALSE(kiv::actions::executeFile(prefix.fs(), {"c:\\games\\", "missing.exe"},
                                           kiv::platformServices().startProgram));
    EXPECT_FALSE(fs::exists(games / "started.marker"));
}

// --- Wine

class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentScope() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

bool runToEnd(const QString& program, const QStringList& arguments, int seconds) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit;
}

TEST(ExecuteFile, StartsAWindowsProgramOfAWinePrefixThroughWine) {
    const QString wine = QStandardPaths::findExecutable("wine");
    const QString wineboot = QStandardPaths::findExecutable("wineboot");
    const QString wineserver = QStandardPaths::findExecutable("wineserver");
    if (wine.isEmpty() || wineboot.isEmpty() || wineserver.isEmpty())
        GTEST_SKIP() << "Wine is not installed (Debian packages wine and wine64): starting a "
                        "Windows program through Wine is not tried here";

    TempPrefix scratch; // only for its temporary folder
    const fs::path winePrefix = scratch.path().parent_path() / "wine";
    EnvironmentScope prefixScope("WINEPREFIX", winePrefix.string());
    EnvironmentScope quiet("WINEDEBUG", "-all");
    // wineboot lays out the prefix; the registry reaches the disk when the server is done.
    ASSERT_TRUE(runToEnd(wineboot, {"-i"}, 240)) << "wineboot -i";
    ASSERT_TRUE(runToEnd(wineserver, {"-w"}, 120));
    ASSERT_TRUE(fs::exists(winePrefix / "system.reg"));

    // A Wine prefix is a prefix of ours as it is.
    platform::dosfs::FileSystem machine(winePrefix);
    const fs::path driveC = winePrefix / "drive_c";
    const fs::path program = driveC / "windows" / "system32" / "wineboot.exe";
    ASSERT_TRUE(fs::exists(program));
    // Wine installs its programs with the run bit; the host cannot run them itself.
    ASSERT_EQ(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    ASSERT_EQ(TempPrefix::readHostFile(program).substr(0, 2), "MZ");

    // The prefix's own start-up program, run without arguments, carries out the moves listed in
    // wininit.ini (the way the original machine renamed files at start-up): its effect is a file.
    TempPrefix::writeHostFile(driveC / "source.txt", "moved by wineboot");
    TempPrefix::writeHostFile(driveC / "windows" / "wininit.ini",
                              "[rename]\r\nC:\\marker.txt=C:\\source.txt\r\n");
    LineList lstNew({"wineboot.exe"}, 0), lstDel;
    kiv::actions::runInMain(
        machine, kiv::platformServices(), Action::Execute,
        kiv::actions::checkedFolder(machine, "c:\\windows\\system32\\", "c:\\windows\\system32\\"),
        lstNew, lstDel);
    EXPECT_EQ(waitForMarker(driveC / "marker.txt", 120), "moved by wineboot");

    // A batch file (no run bit, no signature) goes to Wine too, which runs it in its folder.
    const fs::path games = driveC / "my games";
    TempPrefix::writeHostFile(games / "go.bat", "echo done> bat.marker\r\n");
    LineList checkNew({"c:\\my games\\", "\tgo.bat"}, 1), checkDel;
    kiv::actions::runInDriveCheck(machine, kiv::platformServices(), Action::Execute, checkNew,
                                  checkDel);
    EXPECT_EQ(waitForMarker(games / "bat.marker", 120).substr(0, 4), "done");

    runToEnd(wineserver, {"-k"}, 60); // the server this test started
}

} // namespace
