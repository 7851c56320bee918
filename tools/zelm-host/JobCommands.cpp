/*
 * Registers the host commands `check`, `export`, `run` and `start`; each opens a Session on one
 * document and then asks or drives the module's logic through it. Session picks the project
 * folder, builds the host, finds the document, makes its contents the default scope, may set the
 * task in the "ZelmLogic" state, and fetches the module's IZelm and ISBManagedJobFiles interfaces.
 * `export` and `run` register the folders the host made around the module call and keep them only
 * once RequireModule has not thrown. `run` and `start` then report the newest job through
 * PrintJob. Errors end the command by throwing through Fail or KelvResult.
 */
#include "JobCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "DriverSupport.h"
#include "CommandLine.h"
#include "EngineCommands.h"
#include "HostCommands.h"
#include "LibraryAdvice.h"
#include "StatusCommands.h"
#include "com/regularfile.h"
#include "common/ZelmInterfaces.h"
#include "host/HostApplication.h"
#include "kelv/KelvSafeArray.h"
#include "kelv/kelv.h"
#include "qorqm/MessageText.h"
#include "qorqm/ReplaceFile.h"

namespace ZelmHost {
namespace {

namespace fs = std::filesystem;

// Formats a policy value as "0x" and lowercase hex digits, so 10 prints as "0xa"; used for the
// upload and download columns of PrintJob.
std::string Hex(LONG value)
{
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

// A host over the project with one document open and made the default
// scope, and the module's logic.
class Session {
public:
    // The project is the given folder, else the nearest folder holding the
    // document that is a project (else the document's own folder).
    // With `changes`, the project and the document's folder are locked
    // while the session lasts.
    Session(const std::string& documentPath, const std::string& project, const std::string& task,
            bool changes = false)
    {
        // The non-throwing overload is used; NotAnInputFile on the next line then decides whether
        // the result names a usable input file.
        std::error_code error;
        m_file = fs::absolute(documentPath, error).lexically_normal();
        if (const std::string why = NotAnInputFile(m_file.string()); !why.empty()) {
            Fail("the document \"" + documentPath + "\" " + why);
        }
        // An explicit project also sets ProjectConfiguration's second argument, so a given folder
        // and a derived one can be configured differently.
        const std::string folder = project.empty() ? ProjectOfFolder(m_file.parent_path().string()) : project;
        QzHost::HostConfiguration configuration = ProjectConfiguration(folder, !project.empty());
        if (changes) {
            // The lock is taken before the host is built, so the host is never constructed over an
            // unlocked project.
            m_lock = std::make_unique<DocumentChangeLock>(folder, m_file.string());
        }
        m_host = std::make_unique<QzHost::HostApplication>(configuration);

        const KelvBSTR path(m_file.string());
        // FindDocument leaves m_document null when the path is not a document of the project; the
        // check below turns that into a failure.
        KelvResult::Check(m_host->Documents().FindDocument(path.Get(), m_document.Receive()));
        if (!m_document) {
            Fail("\"" + documentPath + "\" is not a document (.qsd, .gin) in the project folder \"" + folder + "\"");
        }
        KelvResult::Check(m_document->get_ContentsAsScope(m_contents.Receive()));
        // The document's contents become the default scope before the task is set or the logic is
        // fetched.
        m_host->Scopes().SetDefaultScope(m_contents);

        // The task for this call only: the project's saved state stays.
        if (!task.empty()) {
            const long code = TaskCode(task);
            const KelvComPtr<QzHost::HostState> state = m_host->State("ZelmLogic");
            if (!state) {
                Fail("the host keeps no state for \"ZelmLogic\"");
            }
            // The task is stored as a 32-bit integer variant under the state's "Task" value, where
            // the logic reads it.
            const KelvVariant value(static_cast<int32_t>(code));
            state->SetValue("Task", value.Get());
        }

        const KelvComPtr<ISBLogic> logic = m_host->Logic(QzHost::ModuleExtensionName, "ZelmLogic");
        if (!logic) {
            // Each missing logic and each connection error is added on its own indented line, so
            // the failure names all of them at once.
            std::string reason;
            for (const std::string& missing : m_host->MissingLogics()) {
                reason += "\n  " + missing;
            }
            for (const std::string& failed : m_host->ConnectionErrors()) {
                reason += "\n  " + failed;
            }
            Fail("the module's logic \"ZelmLogic\" is not available (is the module registered?)" + reason);
        }
        m_zelm = logic.QueryInterface<IZelm>();
        m_files = logic.QueryInterface<ISBManagedJobFiles>();
        // Every Session makes this check before any module call, so a library path naming a
        // special file is refused up front.
        RefuseLibraryThatIsNoFile(*m_host);
    }

    QzHost::HostApplication& Host() const { return *m_host; }
    IZelm* Zelm() const { return m_zelm.get(); }
    ISBManagedJobFiles* Files() const { return m_files.get(); }
    ISBScope* Contents() const { return m_contents.get(); }
    ISBDocumentRoot* Document() const { return m_document.get(); }
    const fs::path& File() const { return m_file; }

private:
    fs::path m_file;
    // m_lock is declared before m_host, so members are destroyed in reverse order and the lock is
    // released only after the host is gone.
    std::unique_ptr<DocumentChangeLock> m_lock;
    std::unique_ptr<QzHost::HostApplication> m_host;
    KelvComPtr<ISBDocumentRoot> m_document;
    KelvComPtr<ISBScope> m_contents;
    KelvComPtr<IZelm> m_zelm;
    KelvComPtr<ISBManagedJobFiles> m_files;
};

// A failed call of the module fails the command; a library it could not read
// is named with the files it was looked for as.
void RequireModule(const Session& session, HRESULT hr)
{
    if (FAILED(hr)) {
        // The host's library advice is added to the module's error text, and the HRESULT is kept
        // in the thrown KelvResult.
        throw KelvResult(hr, WithLibraryAdvice(session.Host(), ErrorText(hr), session.File().string()));
    }
}

// Lists the names (not paths) of the regular files in a folder, sorted so output is stable; with
// the error_code overloads an unreadable or missing folder yields an empty list instead of
// throwing.
std::vector<std::string> SortedFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One answer of a yes/no question: "yes", "no", or the failure.
void Answer(std::ostream& out, const std::string& question, HRESULT hr, VARIANT_BOOL value)
{
    // The question is left-aligned in a 28-column field, so every answer starts in the same
    // column.
    out << "  " << std::left << std::setw(28) << (question + ":");
    if (FAILED(hr)) {
        out << "failed: " << ErrorText(hr) << "\n";
    } else {
        out << (value ? "yes" : "no") << "\n";
    }
}

void CheckStructure(const std::string& document, const std::string& project, const std::string& task, bool makeP1,
                    std::ostream& out)
{
    // `makeP1` is also the Session's `changes` flag, so the project stays locked while the
    // structure is made P1 and saved.
    const Session session(document, project, task, makeP1);
    IZelm* zelm = session.Zelm();
    ISBScope* scope = session.Contents();
    if (makeP1) {
        Require(zelm->MakeP1(scope));
        // The document named on the command line is marked as the user's own before Synchronize
        // saves it.
        session.Host().Documents().TakeAsUsersOwn(session.Document()); // the document named on the command line
        KelvResult::Check(session.Host().Documents().Synchronize());
        out << "made " << ShownName(session.File().filename().string()) << " P1 and saved it\n";
    }
    out << "checks of " << ShownName(session.File().filename().string()) << ":\n";

    VARIANT_BOOL value = VARIANT_FALSE;
    SAFEARRAY* missing = nullptr;
    HRESULT hr = zelm->AllAtomicChargesInLibrary2(scope, &missing, &value);
    const KelvSafeArray answered(missing);
    Answer(out, "all atoms in the library", hr, value);
    std::vector<std::string> elements;
    // Elements are read only when the call succeeded; on failure the array is still wrapped, and
    // the list stays empty.
    for (ULONG i = 0; SUCCEEDED(hr) && i < answered.Count(); ++i)
        elements.push_back(answered.GetString(static_cast<LONG>(i)));
    if (!elements.empty())
        out << "  " << MissingElementsText(session.Host(), elements) << "\n";
    hr = zelm->IsP1(scope, &value);
    Answer(out, "P1", hr, value);
    hr = zelm->IsPeriodic(scope, &value);
    Answer(out, "3-D periodic", hr, value);
    hr = zelm->HasPiSystems(scope, &value);
    Answer(out, "pi-systems", hr, value);
    hr = zelm->CanDoPhononNonGamma(scope, &value);
    Answer(out, "phonons away from gamma", hr, value);
    BSTR exclusions = nullptr;
    hr = zelm->get_LibrariesToExclude(&exclusions);
    out << "  " << std::left << std::setw(28) << "libraries to exclude:"
        << (FAILED(hr) ? "failed: " + ErrorText(hr) : ShownText(NarrowFromBSTR(exclusions))) << "\n";
    // The BSTR is freed whether or not the call succeeded; SysFreeString does nothing for a null
    // string.
    SysFreeString(exclusions);
    // The export's own preparation run dry, with the reason it refuses.
    const auto exportCheck = KelvComPtr<IZelm>(zelm).TryQueryInterface<IZelmExportCheck>();
    BSTR refusal = nullptr;
    // Without IZelmExportCheck, the plain CanExportFiles answer is used instead of a refusal text.
    hr = exportCheck ? exportCheck->ExportRefusal(scope, &refusal) : session.Files()->CanExportFiles(scope, &value);
    const std::string why = Take(refusal);
    if (exportCheck && SUCCEEDED(hr) && !why.empty()) {
        out << "  " << std::left << std::setw(28) << "can export files:" << "no (" << ShownText(why, 400) << ")\n";
    } else {
        // With the export check, success and an empty refusal mean "yes", so VARIANT_TRUE is
        // passed; a failed ExportRefusal prints "failed: ..." from hr.
        Answer(out, "can export files", hr, exportCheck ? VARIANT_BOOL(VARIANT_TRUE) : value);
    }
    hr = session.Files()->CanStartFiles(scope, &value);
    // A saved deck: the start's own checks run dry, with the reason it
    // refuses.
    BSTR startRefusal = nullptr;
    // StartRefusal is asked only when CanStartFiles succeeded and said yes; if StartRefusal itself
    // fails, the plain answer is printed.
    if (SUCCEEDED(hr) && value && exportCheck && SUCCEEDED(exportCheck->StartRefusal(scope, &startRefusal))) {
        const std::string refused = Take(startRefusal);
        if (!refused.empty()) {
            out << "  " << std::left << std::setw(28) << "can start files:" << "no (" << ShownText(refused, 400)
                << ")\n";
        } else {
            Answer(out, "can start files", hr, value);
        }
    } else {
        Answer(out, "can start files", hr, value);
    }
    BSTR reason = nullptr;
    // The reason text is not shown; only the yes/no answer is printed, and the BSTR is freed
    // after.
    hr = session.Files()->ShouldStartFiles(scope, &reason, &value);
    Answer(out, "should start files", hr, value);
    SysFreeString(reason);
    // The library line appears only when LibraryAdvice finds something to say, that is, when no
    // candidate library file can be read.
    const std::string advice = LibraryAdvice(session.Host());
    if (!advice.empty()) {
        out << "library: " << advice << "\n";
    }
}

void ExportFiles(const std::string& document, const std::string& project, const std::string& task, std::ostream& out)
{
    const Session session(document, project, task);
    // A refused export leaves no folder made for it; what it names is what
    // it made itself (another command may make folders in the same moment).
    MadeFolders made;
    const HRESULT hr = session.Files()->ExportFiles(session.Contents());
    // Folders are claimed before RequireModule can throw, so the folders made by this call are
    // known on both paths.
    made.Claimed(session.Host().FoldersMade());
    RequireModule(session, hr);
    // Keep is reached only on success, after RequireModule returned.
    made.Keep();
    WarnOfMissingElements(session.Host(), session.Zelm(), session.Contents());
    // Each folder the host made during this call is listed with its sorted file names.
    for (const std::string& folder : session.Host().FoldersMade()) {
        out << "exported the input files into " << ShownText(folder) << ":\n";
        for (const std::string& file : SortedFiles(folder)) {
            out << "  " << ShownName(file) << "\n";
        }
    }
}

// The job as the job manager holds it, where it was staged, and what
// delivering its life to the module's job object gives.
void PrintJob(QzHost::HostApplication& host, std::ostream& out)
{
    if (host.Jobs().Jobs().empty()) {
        Fail("the job manager holds no job");
    }
    // back() is the job the job manager added last; the emptiness check above is needed because
    // back() on an empty list is undefined.
    QzHost::ManagedJob& job = *host.Jobs().Jobs().back();
    out << "job " << job.Number() << " of the server program \"" << job.ServerName() << "\"\n";
    out << "  originator:   " << job.Originator() << "\n";
    out << "  description:  " << job.TaskDescription() << "\n";
    out << "  prefix:       " << ShownText(job.Prefix()) << "\n";
    out << "  handler:      " << job.NotificationHandler() << "\n";
    out << "  command items:\n";
    for (const auto& item : job.CommandItems()) {
        out << "    " << ShownName(item.first) << " \"" << ShownText(item.second) << "\"\n";
    }
    out << "  file-transfer items (upload, download, identifier, file):\n";
    for (const auto& item : job.Items()) {
        // An empty identifier prints as "-", so the fixed-width columns stay aligned.
        const std::string identifier =
            item->Identifier().IsEmpty() ? "-" : "\"" + ShownName(item->Identifier().String()) + "\"";
        out << "    " << std::left << std::setw(6) << Hex(item->UploadPolicy()) << std::setw(6)
            << Hex(item->DownloadPolicy()) << std::setw(12) << identifier << ShownText(item->Descriptor()) << "\n";
    }
    // The scope stays "none" when the job has no scope or when either the document or its name
    // cannot be read.
    std::string scope = "none";
    if (job.Scope()) {
        KelvComPtr<ISBDocumentRoot> document;
        KelvBSTR name;
        if (SUCCEEDED(job.Scope()->get_DocumentRoot(document.Receive())) && document &&
            SUCCEEDED(document->get_DocumentName(name.Receive()))) {
            scope = "the contents of the document \"" + ShownName(name.ToTString()) + "\"";
        }
    }
    out << "  scope:        " << scope << "\n";
    // A job that is only Created was never staged, so it has no server folder to list.
    if (job.Stage() == QzHost::JobStage::Created) {
        out << "the job was not started\n";
        return;
    }
    out << "staged in " << ShownText(job.ServerFolder()) << ":\n";
    for (const std::string& file : SortedFiles(job.ServerFolder())) {
        out << "  " << ShownName(file) << "\n";
    }
    out << "results folder: " << ShownText(job.ResultsFolder()) << "\n";
    // The engine check is taken before FollowJob, and after FollowJob a missing engine fails the
    // command.
    const bool engineSet = !host.Jobs().ServerCommand(job.ServerName()).empty();
    FollowJob(host, job, out);
    if (!engineSet) {
        // Its life was delivered to the module's job object, but nothing ran.
        const std::string project = ShownText(host.DocumentsFolder());
        const std::string stub = "zelm-host engine --project " + ShellQuoted(host.DocumentsFolder()) + " --stub";
        const std::string command = "zelm-host engine --project " + ShellQuoted(host.DocumentsFolder()) + " 'COMMAND'";
        // The results folder made for the job stays, and its status says
        // what became of the job and what to do.
        const std::string results = job.ResultsFolder();
        std::error_code error;
        std::string said;
        // The status is written only when the results folder exists as a directory.
        if (!results.empty() && fs::is_directory(results, error)) {
            const std::string status = "Status: staged, not run: no engine set\n"
                                       "The job was staged in " + ShellQuoted(job.ServerFolder()) +
                                       " and not run: the project sets no engine for \"" + job.ServerName() +
                                       "\". Set one with\n  " + stub + "\n(the engine stand-in), or\n  " + command +
                                       "\n(%SEED%: the job's seed); then run it again.\n";
            // The message mentions the status file only when WriteRunStatus reports that it wrote
            // it.
            if (WriteRunStatus(results, status))
                said = "; its results folder \"" + ShownText(results) + "\" says so";
        }
        Fail("the job was staged in \"" + ShownText(job.ServerFolder()) + "\" and not run: the project \"" + project +
             "\" sets no engine for \"" + job.ServerName() + "\"; set one with: " + stub +
             " (the engine stand-in), or " + command + " (%SEED%: the job's seed); then run it again" + said);
    }
}

void RunCalculation(const std::string& document, const std::string& project, const std::string& task,
                    std::ostream& out)
{
    const Session session(document, project, task);
    // Engines are checked before the module's Run is called, so a refusal here makes no job.
    RequireAcceptedEngines(session.Host());
    // A refused run leaves no job folder made for it.
    MadeFolders made;
    // Folders made during Run are claimed right after it, whether Run succeeded or not.
    const HRESULT hr = session.Zelm()->Run(session.Contents());
    made.Claimed(session.Host().FoldersMade());
    RequireModule(session, hr);
    made.Keep();
    WarnOfMissingElements(session.Host(), session.Zelm(), session.Contents());
    PrintJob(session.Host(), out);
}

// A deck of a project whose folder a link leads outside it is refused
// before a byte of it is read: the folder is opened beneath the project.
void RequireDeckFolderInProject(const std::string& deck, const std::string& project)
{
    std::error_code error;
    const fs::path file = fs::absolute(deck, error).lexically_normal();
    const std::string deckFolder = file.parent_path().string();
    const std::string folder = project.empty() ? ProjectOfFolder(deckFolder) : project;
    // The project folder is held open, and the deck's folder is opened relative to it, not by its
    // full path.
    const RegularFile::Folder held(folder);
    std::string inner;
    // If the project cannot be opened, or the deck's folder is not under it, this check is skipped
    // and later readers decide.
    if (!held.IsOpen() || !held.Holds(deckFolder, inner))
        return;
    // O_PATH with O_DIRECTORY opens the folder without reading it; success means it lies inside
    // the project.
    const int fd = held.OpenIn(inner, O_PATH | O_DIRECTORY);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    // Only EXDEV is treated as a link leading out of the project.
    if (errno != EXDEV)
        return;  // the deck's own reader says what stands there
    std::string leaving = LinkLeavingProject(deckFolder, folder);
    // A leading "it " is removed so the text continues the sentence after the folder's name.
    if (leaving.rfind("it ", 0) == 0)
        leaving.erase(0, 3);
    Fail("the deck \"" + MessageText::Excerpt(deck) + "\" cannot be started: its folder \"" +
         MessageText::Excerpt(deckFolder) + "\" " + (leaving.empty() ? "leads outside the project" : leaving));
}

void StartDeck(const std::string& deck, const std::string& project, std::ostream& out)
{
    // The folder check runs before the Session is built, because Session starts reading the
    // document.
    RequireDeckFolderInProject(deck, project);
    const Session session(deck, project, std::string());
    RequireAcceptedEngines(session.Host());
    VARIANT_BOOL canStart = VARIANT_FALSE;
    // Require (not RequireModule) is used, so this failure gets no library advice.
    Require(session.Files()->CanStartFiles(session.Contents(), &canStart));
    if (!canStart) {
        Fail("\"" + deck + "\" is not a saved ZELM deck (.gin)");
    }
    const HRESULT hr = session.Files()->StartFiles(session.Contents());
    if (FAILED(hr)) {
        // `deck` writes the deck alone; its side files come with `export`.
        // The error information is taken once: asking again finds none.
        const std::string message = ErrorText(hr);
        // For each side-file suffix, the message is searched for the text `<suffix>" cannot be
        // uploaded: it does not exist`; the first match adds the advice to use `export`.
        for (const char* side : {".trjaux", ".kptaux", ".libaux"}) {
            const std::string missing = std::string(side) + "\" cannot be uploaded: it does not exist";
            if (message.find(missing) != std::string::npos) {
                throw KelvResult(hr, message + "\nthe deck's side files (\".trjaux\", \".kptaux\", "
                                               "\"selectedLibrary.libaux\") are written with it by: zelm-host "
                                               "export DOC.qsd (`deck` writes the deck alone); start the deck of "
                                               "that export");
            }
        }
        // Any other start failure gets the library advice, built from the message taken once
        // above.
        throw KelvResult(hr, WithLibraryAdvice(session.Host(), message, session.File().string()));
    }
    PrintJob(session.Host(), out);
}

}  // namespace

void AddJobCommands(CommandLine& commandLine)
{
    struct Arguments {
        std::string document;
        std::string project;
        std::string task;
        bool makeP1 = false;
    };
    const auto add = [&commandLine](const char* name, const char* description, const char* what, bool withTask,
                                    std::function<void(const Arguments&, std::ostream&)> action) {
        // The shared Arguments outlive parsing: CLI options write into its fields, and the action
        // closure holds the same shared pointer.
        auto arguments = std::make_shared<Arguments>();
        CLI::App* command = commandLine.AddHostCommand(
            name, description, [arguments, action](std::ostream& out) { action(*arguments, out); });
        command->add_option("document", arguments->document, what)->required();
        command->add_option("--project", arguments->project,
                            "The project folder (default: the nearest folder holding the document that is one)");
        // Only `check`, `export` and `run` take --task; `start` runs a saved deck and passes an
        // empty task.
        if (withTask) {
            command->add_option("--task", arguments->task,
                                "Energy, GeomOpt, Dynamics, Fit or Surface for this call (default: the state's \"Task\")");
        }
        // The command and its arguments are returned so a caller can add more options, as `check`
        // does with --make-p1.
        return std::make_pair(command, arguments);
    };
    const auto check = add("check", "Ask the structure checks and the export and start questions of a document",
                           "The .qsd document", true, [](const Arguments& a, std::ostream& out) {
                               CheckStructure(a.document, a.project, a.task, a.makeP1, out);
                           });
    check.first->add_flag("--make-p1", check.second->makeP1, "Make the structure P1 first and save it");
    add("export", "Write a job's input files for a structure document into the project", "The .qsd document", true,
        [](const Arguments& a, std::ostream& out) { ExportFiles(a.document, a.project, a.task, out); });
    add("run", "Run a calculation of a structure document: the job is made and staged", "The .qsd document", true,
        [](const Arguments& a, std::ostream& out) { RunCalculation(a.document, a.project, a.task, out); });
    add("start", "Start a saved deck: the job is made and staged", "The .gin deck", false,
        [](const Arguments& a, std::ostream& out) { StartDeck(a.document, a.project, out); });
}

}  // namespace ZelmHost
