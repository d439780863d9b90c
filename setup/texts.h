/*
 * Keeps Setup's wording in one place as string views over literals, so the text lives for the
 * whole run and using it copies nothing. Being inline, each constant can sit in a header that
 * several source files include.
 */
#pragma once
// Setup's own words: the window's captions and the two questions, exactly as the user sees them.

#include <string_view>

namespace setup {

inline constexpr std::string_view FormCaption = "Kiv Setup";
inline constexpr std::string_view WelcomeText =
    "Hi and welcome to the setup-utility of Kiv. I would like to thank you for using Kiv.";
inline constexpr std::string_view ChoiceQuestion = "Do you want to install or uninstall Kiv ?";
inline constexpr std::string_view InstallOption = "Install";
inline constexpr std::string_view UninstallOption = "Uninstall";

// The compiler joins the adjacent literals without adding anything, so the blank at the end of a
// piece is what separates its last word from the next piece.
inline constexpr std::string_view InstallText =
    "For the sake of saving disk space, this is a very easy installation-program. Just enter the "
    "destination path in the text-box below and click 'Install'.";
inline constexpr std::string_view InstallFolderLabel = "Destination directory";
inline constexpr std::string_view UninstallText =
    "There's not much to say about this. Just enter the directory of the Kiv files in the "
    "text-box below and click 'Uninstall'.";
inline constexpr std::string_view UninstallFolderLabel = "Location";
// Has no closing backslash, while install and removeInstallation take a target that ends in one:
// "c:\Kiv" has to become "c:\Kiv\" before it is passed to them.
inline constexpr std::string_view DefaultTarget = "c:\\Kiv";

inline constexpr std::string_view NextCaption = "Next >";
inline constexpr std::string_view InstallCaption = "Install";
inline constexpr std::string_view UninstallCaption = "Uninstall";
inline constexpr std::string_view ExitCaption = "Exit";
inline constexpr std::string_view FinishCaption = "Finish";

inline constexpr std::string_view AbortQuestion = "Do you really want to abort the installation?";
inline constexpr std::string_view AbortTitle = "Quorvash Installation";
inline constexpr std::string_view LibraryQuestion =
    "Do you really want to delete the file MSVBVM50.DLL, cause they might be needed by other "
    "applications?";
inline constexpr std::string_view LibraryTitle = "Delete files";

} // namespace setup
