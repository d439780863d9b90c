// The package folder of this build: what it holds, that its programs need nothing of the build
// tree, and that the Kiv it installs runs from its drive folder on the same prefix.
#include "common/windows_directory.h"
#include "setup/install.h"
#include "tests/setup/setup_fixture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <elf.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

namespace stdfs = std::filesystem;
using setup::testing::SetupTest;

// Both paths come from macros that must be defined when this test is compiled, so the tests read
// the package and pictures of one particular build.
const stdfs::path PackageDir = KIV_PACKAGE_DIR;
const stdfs::path ResourcesDir = KIV_RESOURCES_DIR;

// Reads through the support helper, so package files, pictures and installed files are all
// compared as plain strings of bytes.
std::string bytesOf(const stdfs::path& path) {
    return kiv::testing::TempPrefix::readHostFile(path);
}

// The run-time search paths (DT_RPATH, DT_RUNPATH) of a 64-bit ELF program; an empty list when
// it has none. A file that is no such program fails the test.
std::vector<std::string> searchPaths(const std::string& image) {
    // Stays empty on every early return below, but each of those returns also records a test
    // failure, so a caller can take an empty list in a passing test as no search path.
    std::vector<std::string> paths;
    Elf64_Ehdr header;
    // The header is copied out whole, so a shorter file has to be turned away first.
    if (image.size() < sizeof header) {
        ADD_FAILURE() << "not an ELF program";
        return paths;
    }
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << "not a 64-bit ELF program";
        return paths;
    }
    // Copies one structure from a file offset and returns false, leaving the value untouched, when
    // its end lies past the image. Copying also avoids reading a structure in place at an
    // unaligned address.
    auto read = [&](std::uint64_t offset, auto& value) {
        if (offset + sizeof value > image.size()) return false;
        std::memcpy(&value, image.data() + offset, sizeof value);
        return true;
    };
    // Found becomes true only when both the dynamic section and the string table it links to have
    // been read, so the code after the loop can use the two together.
    Elf64_Shdr dynamic{}, strings{};
    bool found = false;
    for (unsigned i = 0; i < header.e_shnum && !found; ++i) {
        Elf64_Shdr section;
        // Header i starts at e_shoff + i * e_shentsize: with a table at 1000 and entries of 64
        // bytes, header 3 is at 1192. The factor is widened so that the product is 64-bit.
        if (!read(header.e_shoff + i * std::uint64_t{header.e_shentsize}, section)) break;
        if (section.sh_type != SHT_DYNAMIC) continue;
        dynamic = section;
        // For a dynamic section, sh_link is the index of the section that holds its strings.
        found = read(header.e_shoff + section.sh_link * std::uint64_t{header.e_shentsize}, strings);
    }
    // A statically linked program, or one stripped of its section headers, ends here and fails the
    // test.
    if (!found) {
        ADD_FAILURE() << "no dynamic section";
        return paths;
    }
    // Only whole entries are read, and DT_NULL ends the list even when the section has room left.
    // With 16-byte entries, a 40-byte section gives entries at 0 and 16.
    for (std::uint64_t at = dynamic.sh_offset;
         at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry;
        if (!read(at, entry) || entry.d_tag == DT_NULL) break;
        // The value is an offset into the string table, not the text: a table at 1024 and a value
        // of 32 give the string at 1056. Several folders joined by colons stay one element.
        if (entry.d_tag == DT_RPATH || entry.d_tag == DT_RUNPATH)
            paths.emplace_back(image.c_str() + strings.sh_offset + entry.d_un.d_val);
    }
    return paths;
}

TEST(Package, HoldsSetupAndTheShippedFiles) {
    for (const char* name : {"Setup", "Kiv.ex_", "ReadMe.tx_", "msvbvm50.dll"})
        EXPECT_TRUE(stdfs::is_regular_file(PackageDir / name)) << name;
    // Setup's copy keeps the run bit, so Kiv.ex_ must carry it here for the installed Kiv.exe to
    // start.
    const auto runBit = [](const char* name) {
        return (stdfs::status(PackageDir / name).permissions() & stdfs::perms::owner_exec) !=
               stdfs::perms::none;
    };
    EXPECT_TRUE(runBit("Setup"));
    EXPECT_TRUE(runBit("Kiv.ex_"));
    EXPECT_FALSE(runBit("ReadMe.tx_"));
    EXPECT_NE(bytesOf(PackageDir / "ReadMe.tx_").find("KIV_PREFIX"), std::string::npos);
    EXPECT_NE(bytesOf(PackageDir / "msvbvm50.dll").find("needs no runtime library"),
              std::string::npos);
}

TEST(Package, ProgramsCarryTheirPicturesAndNoSearchPathIntoTheBuild) {
    const struct {
        const char* program;
        std::vector<const char*> pictures;
    } programs[] = {
        {"Kiv.ex_",
         {"title.png", "column.png", "info.png", "kiv.png", "kiv-32.png", "kiv-16.png", "copy.png",
          "delete.png", "execute.png", "uninstall.png", "recover.png"}},
        {"Setup", {"setup.png", "setup_icon.png"}},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        // The pictures are searched for as unbroken runs of bytes, so a resource stored compressed
        // would not be found.
        const std::string image = bytesOf(PackageDir / p.program);
        EXPECT_EQ(searchPaths(image), std::vector<std::string>{});
        // Compiled in whole: every picture's bytes are inside the program.
        for (const char* picture : p.pictures)
            EXPECT_NE(image.find(bytesOf(ResourcesDir / picture)), std::string::npos) << picture;
    }
}

class InstalledKivTest : public SetupTest {};

TEST_F(InstalledKivTest, RunsFromItsDriveFolderOnTheSamePrefix) {
    // Setup's own install from a copy of the package somewhere else.
    const auto package = outside("copied package");
    // Without the recursive option only the files directly in the package folder are copied.
    stdfs::copy(PackageDir, package);
    // Must come before startUpFolder, which takes the source folder from the current directory.
    enterHost(package);
    const auto result =
        setup::install(fs(), setup::startUpFolder(fs()), "c:\\Kiv\\", common::systemDirectory());
    ASSERT_TRUE(result.program && result.readMe && result.library);
    const auto installed = c() / "Kiv";
    EXPECT_EQ(bytesOf(installed / "Kiv.exe"), bytesOf(PackageDir / "Kiv.ex_"));

    QProcess kiv;
    auto environment = QProcessEnvironment::systemEnvironment();
    // Points the child at this test's temporary prefix, so its drive c: is the one examined below.
    environment.insert("KIV_PREFIX", QString::fromStdString(prefix.path().string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Keeps libraries from being found through the tester's own environment.
    environment.remove("LD_LIBRARY_PATH");
    kiv.setProcessEnvironment(environment);
    kiv.setWorkingDirectory(QString::fromStdString(installed.string()));
    kiv.start(QString::fromStdString((installed / "Kiv.exe").string()), {});
    ASSERT_TRUE(kiv.waitForStarted(10000)) << kiv.errorString().toStdString();

    // Its first start makes the first-run marker c:\kiv.dat on that prefix, then greets.
    const auto marker = c() / "kiv.dat";
    // The marker appears some time after the start, so it is polled every 50 ms, at most about 600
    // times. The steady clock is not moved by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stdfs::exists(marker) && kiv.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(stdfs::exists(marker));
    EXPECT_EQ(kiv.state(), QProcess::Running) << kiv.readAllStandardError().toStdString();
    // The program is ended by force, and the wait lets it go before the fixture is torn down.
    kiv.kill();
    kiv.waitForFinished(10000);
}

TEST_F(InstalledKivTest, RunsACommandFromItsDriveFolderWithoutTheWindowProgram) {
    // Setup installs one program: with arguments it is the command line itself, alone in its
    // folder.
    const auto package = outside("copied package");
    stdfs::copy(PackageDir, package);
    enterHost(package);
    ASSERT_TRUE(
        setup::install(fs(), setup::startUpFolder(fs()), "c:\\Kiv\\", common::systemDirectory())
            .program);
    const auto installed = c() / "Kiv";
    kiv::testing::TempPrefix::writeHostFile(c() / "games" / "game.exe");

    QProcess kiv;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KIV_PREFIX", QString::fromStdString(prefix.path().string()));
    // With no display and no platform plugin chosen, including an inherited offscreen setting,
    // success shows that the command works without a window.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    kiv.setProcessEnvironment(environment);
    kiv.setWorkingDirectory(QString::fromStdString(installed.string()));
    // Arguments go as a list without a shell, so the backslash arrives unchanged.
    kiv.start(QString::fromStdString((installed / "Kiv.exe").string()), {"save", "c:\\games"});
    ASSERT_TRUE(kiv.waitForFinished(30000)) << kiv.errorString().toStdString();
    // The exit code means something only after a normal exit, so that is checked first.
    EXPECT_EQ(kiv.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kiv.exitCode(), 0) << kiv.readAllStandardError().toStdString();
    // This kiv.dat lies in the saved folder and is not the first-run marker in the root of c:.
    EXPECT_TRUE(stdfs::is_regular_file(c() / "games" / "kiv.dat"));
}

} // namespace
