#include "platform/launcher/launcher.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace platform::launcher {

namespace {
QString hostName(const std::filesystem::path& path) {
    return QFile::decodeName(path.c_str());
}

bool startDetached(const QString& program, const QStringList& arguments,
                   const std::filesystem::path& folder, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProgram(program); // started as it is; nothing goes through a shell
    process.setArguments(arguments);
    process.setWorkingDirectory(hostName(folder));
    process.setProcessEnvironment(environment);
    return process.startDetached();
}
} // namespace

bool isWindowsProgram(const std::filesystem::path& hostFile) {
    const int fd = ::open(hostFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char signature[2] = {};
    const bool whole = ::read(fd, signature, sizeof signature) == sizeof signature;
    ::close(fd);
    return whole && signature[0] == 'M' && signature[1] == 'Z';
}

bool startProgram(const platform::dosfs::FileSystem& fs, std::string_view dosPath) {
    const auto host = fs.resolve(dosPath);
    std::error_code ec;
    if (!host || !std::filesystem::is_regular_file(*host, ec)) return false;
    const auto folder = host->parent_path();
    auto environment = QProcessEnvironment::systemEnvironment();
    // Whatever it starts runs in this prefix, so that what an installer installs lands on the
    // drives that are checked, not in the user's own Wine prefix (WINEPREFIX or ~/.wine). Only
    // the child's environment changes.
    std::error_code absoluteError;
    const auto prefix = std::filesystem::absolute(fs.prefix(), absoluteError);
    environment.insert(QStringLiteral("WINEPREFIX"),
                       hostName(absoluteError ? fs.prefix() : prefix));

    // Wine gives the programs it installs the run bit, but the host cannot run them itself.
    if (!isWindowsProgram(*host) && ::access(host->c_str(), X_OK) == 0)
        return startDetached(hostName(*host), {}, folder, environment);

    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    if (wine.isEmpty()) return false;
    return startDetached(wine, {hostName(*host)}, folder, environment);
}

} // namespace platform::launcher
