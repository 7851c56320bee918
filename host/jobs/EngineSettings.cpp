/*
 * Keeps two JSON files: a project's engine settings (engine commands by name and a time limit) in
 * the project folder, and the user's accepted engine commands, keyed by project folder and then by
 * server, in a user settings folder. A missing file reads as empty or default, while a damaged one
 * is refused with a message naming a way out. UpdateEngineSettings and AcceptEngine each do one
 * read-modify-write under a ProjectLock, on the project folder and on the user settings folder
 * respectively. EngineChangeLocks holds both locks together and first checks that the settings can
 * be read and that the files it may touch can be replaced, so that a refused change fails before
 * anything is written.
 */
#include "host/jobs/EngineSettings.h"

#include "com/regularfile.h"

#include "host/managers/HostCall.h"
#include "host/state/ProjectLock.h"

#include "qorqm/MessageText.h"
#include "qorqm/PathUtilities.h"
#include "qorqm/ReplaceFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace QzHost {

namespace {

std::string SettingsPath(const std::string& projectFolder)
{
    return PathUtilities::Join(PathUtilities::ToNative(projectFolder), EngineSettingsFile);
}

// Settings in a regular file can be reset; anything else standing there (a
// folder, a FIFO, a device) is the user's to move away first.
bool CanBeReset(const std::string& path)
{
    std::error_code error;
    // The error_code overload returns false instead of throwing when the path cannot be examined,
    // so such a path counts as not resettable.
    return std::filesystem::is_regular_file(path, error);
}

[[noreturn]] void Unreadable(const std::string& path, const std::string& reason)
{
    // The hint follows CanBeReset: a regular file can be cleared with "engine --clear" or deleted,
    // while anything else must be moved away before the engine is set again.
    Fail(E_INVALIDARG, "The engine settings \"" + MessageText::Excerpt(path, 1000) + "\" cannot be read: " +
                           MessageText::Excerpt(reason) +
                           (CanBeReset(path) ? " (reset them with \"zelm-host engine --clear\", or delete the file)."
                                             : " (it is no settings file: move it out of the way, then set the "
                                               "engine again with \"zelm-host engine\")."));
}

} // namespace

bool IsUsableTimeLimit(double seconds)
{
    // NaN and both infinities are refused. Only the upper bound is checked here, so zero and
    // negative values pass.
    return std::isfinite(seconds) && seconds <= MaxTimeLimitSeconds;
}

EngineSettings LoadEngineSettings(const std::string& projectFolder)
{
    EngineSettings settings;
    const std::string path = SettingsPath(projectFolder);
    std::string text;
    std::string why;
    // A missing file yields default settings. Every other read failure, including one past the
    // Settings bound, is reported as unreadable.
    if (!RegularFile::ReadAll(path, text, why, RegularFile::Bound::Settings)) {
        if (why == RegularFile::NotThere)
            return settings;
        Unreadable(path, "it " + why);
    }
    try {
        const nlohmann::json j = nlohmann::json::parse(text);
        if (!j.is_object())
            Unreadable(path, "it does not hold an object");
        // Both keys are optional: an absent key keeps the default from EngineSettings, and keys
        // other than these two are ignored.
        if (j.contains("engines")) {
            const nlohmann::json& engines = j.at("engines");
            if (!engines.is_object())
                Unreadable(path, "\"engines\" is not an object of commands");
            for (auto it = engines.begin(); it != engines.end(); ++it) {
                if (!it.value().is_string())
                    Unreadable(path, "the command of \"" + it.key() + "\" is not a text");
                settings.commands[it.key()] = it.value().get<std::string>();
            }
        }
        if (j.contains("timeLimit")) {
            const nlohmann::json& limit = j.at("timeLimit");
            // Integers count as numbers too. For example, 3600 is accepted when it is at most
            // MaxTimeLimitSeconds, while the text "3600" is refused.
            if (!limit.is_number() || !IsUsableTimeLimit(limit.get<double>()))
                Unreadable(path, std::string("\"timeLimit\" is not a number of seconds of at most ") +
                                     MaxTimeLimitText);
            settings.timeLimitSeconds = limit.get<double>();
        }
    } catch (const nlohmann::json::exception& e) {
        // Malformed JSON makes parse throw; the parser's message becomes the reason given to the
        // user.
        Unreadable(path, e.what());
    }
    return settings;
}

void SaveEngineSettings(const std::string& projectFolder, const EngineSettings& settings)
{
    const std::string path = SettingsPath(projectFolder);
    // The limit is checked before writing so that a file the loader would refuse never reaches
    // disk.
    if (!IsUsableTimeLimit(settings.timeLimitSeconds))
        Fail(E_INVALIDARG, "The time limit of the engine settings \"" + path +
                               "\" must be a finite number of seconds of at most " + MaxTimeLimitText + ".");
    nlohmann::json j;
    j["engines"] = settings.commands;
    j["timeLimit"] = settings.timeLimitSeconds;
    std::string why;
    // The whole file is replaced with the current commands and limit, so any other keys in the old
    // file are dropped.
    if (!ReplaceFileContents(path, j.dump(2) + "\n", &why, PathUtilities::ToNative(projectFolder)))
        Fail(HRESULT_FROM_WIN32(ERROR_CANTWRITE), "The engine settings \"" + path + "\" cannot be written: " + why + ".");
}

EngineSettings UpdateEngineSettings(const std::string& projectFolder,
                                    const std::function<void(EngineSettings&)>& change, bool resetDamaged)
{
    // The lock spans the load, the change and the save, so two concurrent updates cannot each save
    // over the other's change.
    ProjectLock lock(projectFolder);
    EngineSettings settings;
    try {
        settings = LoadEngineSettings(projectFolder);
    } catch (const KelvResult&) {
        // Only with resetDamaged, and only when a regular file stands there, does a damaged file
        // give way to defaults. Otherwise the load failure propagates.
        if (!resetDamaged || !CanBeReset(SettingsPath(projectFolder)))
            throw;
        settings = EngineSettings();
    }
    // If change throws, nothing is saved and the lock is released as the exception leaves.
    change(settings);
    SaveEngineSettings(projectFolder, settings);
    return settings;
}

namespace {

std::string ProjectKey(const std::string& projectFolder)
{
    std::error_code error;
    // Entries are keyed by an absolute, weakly canonical path so that different spellings of one
    // folder share an entry. If resolving fails, the folder's native form is used as given.
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(PathUtilities::ToNative(projectFolder)), error);
    return error ? PathUtilities::ToNative(projectFolder) : resolved.string();
}

// The user's accepted commands; none while the file is not there. A file
// that is there and cannot be read is refused, naming it and why: it holds
// the user's earlier acceptances, which a new one must not write over.
nlohmann::json ReadAccepted(const std::string& path)
{
    const auto unreadable = [&](const std::string& why) {
        Fail(E_INVALIDARG, "The accepted engine commands \"" + MessageText::Excerpt(path) + "\" cannot be read: " +
                               MessageText::Excerpt(why) + " (mend or delete the file; it is not replaced).");
    };
    std::string text;
    std::string why;
    if (!RegularFile::ReadAll(path, text, why, RegularFile::Bound::Settings)) {
        if (why == RegularFile::NotThere)
            return nlohmann::json::object();
        unreadable("it " + why);
    }
    // Parsing with exceptions turned off yields a discarded value instead of throwing.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded())
        unreadable("it is not JSON");
    if (!j.is_object())
        unreadable("it does not hold an object of project folders");
    return j;
}

} // namespace

std::string AcceptedEnginesPath()
{
    std::string folder;
    // Lookup order: QZ_USER_SETTINGS, then XDG_CONFIG_HOME/qorzelm, then HOME/.config/qorzelm, and
    // finally a relative .qorzelm. A variable that is set but empty is skipped.
    if (const char* own = std::getenv("QZ_USER_SETTINGS"); own && *own)
        folder = own;
    else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        folder = std::string(config) + "/qorzelm";
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config/qorzelm";
    else
        folder = ".qorzelm";
    return PathUtilities::Join(folder, "accepted-engines.json");
}

bool IsEngineAccepted(const std::string& projectFolder, const std::string& server, const std::string& command)
{
    const nlohmann::json accepted = ReadAccepted(AcceptedEnginesPath());
    const auto project = accepted.find(ProjectKey(projectFolder));
    if (project == accepted.end() || !project->is_object())
        return false;
    const auto entry = project->find(server);
    // A command counts as accepted only when the stored text for this project and server equals it
    // exactly, so a command edited since its acceptance reads as not accepted.
    return entry != project->end() && entry->is_string() && entry->get<std::string>() == command;
}

namespace {

// The user settings folder of the accepted commands, made when missing.
std::string UserSettingsFolder(const std::string& path)
{
    std::error_code error;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // Creation errors are ignored here and surface later when the lock or the write fails. A bare
    // file name has an empty parent, so "." is locked instead.
    std::filesystem::create_directories(folder, error);
    return folder.empty() ? std::string(".") : folder;
}

} // namespace

struct EngineChangeLocks::Locks {
    // Members are built in declaration order, so the project lock is always taken before the user
    // folder lock.
    ProjectLock project;
    ProjectLock user;
    Locks(const std::string& projectFolder, const std::string& userFolder)
        : project(projectFolder), user(userFolder, "user settings folder")
    {
    }
};

EngineChangeLocks::EngineChangeLocks(const std::string& projectFolder, bool resetDamaged, bool settingsChange)
    : m_locks(nullptr)
{
    const std::string accepted = AcceptedEnginesPath();
    // The locks are taken before the checks so that nothing can change between check and change.
    // If a check throws, the unique_ptr releases both locks.
    auto locks = std::make_unique<Locks>(projectFolder, UserSettingsFolder(accepted));
    const std::string settings = SettingsPath(projectFolder);
    // Settings that cannot be read are named as such first (the change
    // would refuse them), unless they are to be reset.
    try {
        (void)LoadEngineSettings(projectFolder);
    } catch (const KelvResult&) {
        if (!resetDamaged || !CanBeReset(settings))
            throw;
    }
    // The settings file's writability is checked only when the settings themselves will change.
    if (const std::string why = settingsChange ? CReplaceFile::WhyRefused(settings, PathUtilities::ToNative(projectFolder))
                                               : std::string();
        !why.empty())
        Fail(HRESULT_FROM_WIN32(ERROR_CANTWRITE),
             "The engine settings \"" + settings + "\" cannot be written: " + why + "; nothing was changed.");
    if (const std::string why = CReplaceFile::WhyRefused(accepted); !why.empty())
        Fail(HRESULT_FROM_WIN32(ERROR_CANTWRITE), "The accepted engine commands \"" + MessageText::Excerpt(accepted) +
                                                     "\" cannot be written: " + why + "; nothing was changed.");
    // Ownership passes to m_locks only after every check has passed, and the destructor's delete
    // releases both locks.
    m_locks = locks.release();
}

EngineChangeLocks::~EngineChangeLocks()
{
    delete m_locks;
}

void AcceptEngine(const std::string& projectFolder, const std::string& server, const std::string& command)
{
    const std::string path = AcceptedEnginesPath();
    const std::string folder = UserSettingsFolder(path);
    // One read-modify-write at a time, as for a project's own files.
    ProjectLock lock(folder, "user settings folder");
    nlohmann::json accepted = ReadAccepted(path);
    const std::string key = ProjectKey(projectFolder);
    // An empty command withdraws the acceptance for that server. The project's entry stays, even
    // if it becomes empty.
    if (command.empty()) {
        if (accepted.contains(key) && accepted[key].is_object())
            accepted[key].erase(server);
    } else {
        // A project entry that is not an object is replaced by an empty one before the server's
        // command is set.
        if (!accepted[key].is_object())
            accepted[key] = nlohmann::json::object();
        accepted[key][server] = command;
    }
    std::string why;
    // When ReplaceFileContents gives no reason, the message falls back to "the write failed".
    if (!ReplaceFileContents(path, accepted.dump(2) + "\n", &why))
        Fail(HRESULT_FROM_WIN32(ERROR_CANTWRITE), "The accepted engine commands \"" + MessageText::Excerpt(path) +
                                                     "\" cannot be written: " +
                                                     (why.empty() ? std::string("the write failed") : why) + ".");
}

} // namespace QzHost
