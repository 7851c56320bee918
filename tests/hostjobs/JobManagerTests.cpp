// The job manager: a job configured as the module configures one, staged
// by its upload policies, delivered to a job object (a fake of the
// module's) by its download policies, and the operation log of that life.

#include "HostTestSupport.h"

#include "kelv/KelvLogicImpl.h"
#include "qorqm/PathUtilities.h"

#include <filesystem>
#include <fstream>

using namespace HostTest;
using namespace QzHost;

namespace fs = std::filesystem;

namespace {

constexpr CLSID CLSID_FakeJob = HostApi::MakeGuid("A7C3B2D1-0000-4000-8000-00000000E401");
// The handler moniker given to RegisterNotificationHandler and echoed in the Deliver log line. The
// delivery test expects the fake's instance data to be "QMJobHandler", the part after the last
// "!".
constexpr const char* Moniker = "ModuleManager!QorZelm.Extension!QMJobHandler";

// What the fake job object saw.
struct JobSeen {
    // Names of the event callbacks in the order they arrived. Tests compare the whole vector. Each
    // handler pushes its name before doing any work that might throw, so a failing event still
    // shows up.
    std::vector<std::string> events;
    std::string instance;
    bool connectedToRoot = false;
    // Counted so that tests can require exactly one Shutdown per delivery, including when
    // OnJobComplete fails.
    int shutdowns = 0;
    std::string description;
    std::string resultsFolder;
    // A sorted listing of the results folder, taken inside OnJobComplete. It shows what was handed
    // over at completion, before later cleanup such as removing ".job-driver".
    std::vector<std::string> resultsAtCompletion;
    std::vector<std::string> intermediatePaths;
    std::vector<std::string> downloadedCopies; // their contents
    std::string takenNote; // a file that gets a line each time an announced file is taken ("": none)
};
// The host creates the fake through the class registration, so tests never hold the object itself
// and read what it saw here. Every test that registers the fake resets this with g_job = JobSeen()
// first, or events from an earlier test would leak in.
JobSeen g_job;

// A job object as the module's: a logic connected by the host, taking the
// job's events and asking the job for its folder and downloads.
class FakeJob : public CKelvLogicImpl, public IKelvDispatchImpl<ISBManagedJobEvents> {
public:
    FakeJob() : CKelvLogicImpl(CLSID_FakeJob) {}
    KELV_DELEGATE_IUNKNOWN

    HRESULT DelegatedQueryInterface(REFIID iid, void** out) override
    {
        // Only the events interface is answered here. Every other interface falls through to the
        // logic base, so the host finds ISBManagedJobEvents on the object it created while the
        // logic interfaces still come from CKelvLogicImpl.
        if (iid == IID_ISBManagedJobEvents)
            return FinishQI(static_cast<ISBManagedJobEvents*>(this), out);
        return CKelvLogicImpl::DelegatedQueryInterface(iid, out);
    }
    HRESULT OnConnect(ISBExtension* extension, VARIANT instanceData) override
    {
        // Connection goes through the base's ConnectLogic, as a real logic of the extension would.
        // The delivery test then expects InitialiseOnConnect to have recorded the instance data
        // and the container root.
        return ConnectLogic(extension, instanceData);
    }
    HRESULT InitialiseOnConnect() override
    {
        g_job.instance = InstanceData().String();
        g_job.connectedToRoot = HasContainerRoot();
        return S_OK;
    }
    HRESULT Shutdown() override
    {
        ++g_job.shutdowns;
        return S_OK;
    }

    HRESULT OnAttach(ISBManagedJob* job) override
    {
        g_job.events.push_back("OnAttach");
        // The job pointer is kept for OnJobComplete and OnIntermediateFileResult, which both
        // dereference m_job. They therefore rely on OnAttach having come first; the expected event
        // orders always start with it.
        m_job = KelvComPtr<ISBManagedJob>(job);
        return S_OK;
    }
    HRESULT OnDetach() override
    {
        g_job.events.push_back("OnDetach");
        // Releases the reference so the fake no longer holds the job once it is detached.
        m_job.Release();
        return S_OK;
    }
    HRESULT OnJobStart() override
    {
        g_job.events.push_back("OnJobStart");
        return S_OK;
    }
    HRESULT OnJobComplete() override
    {
        g_job.events.push_back("OnJobComplete");
        // ComMethod turns a thrown KelvResult into a failed HRESULT. The "Fail" test shows its
        // message reaching the delivery report as "OnJobComplete: Result import failed".
        return Kelv::ComMethod(CLSID_FakeJob, IID_ISBManagedJobEvents, [&] {
            KelvBSTR description, folder;
            KelvResult::Check(m_job->get_TaskTypeDescription(description.Receive()));
            KelvResult::Check(m_job->get_ResultsFolder(folder.Receive()));
            g_job.description = description.ToTString();
            g_job.resultsFolder = folder.ToTString();
            // The results folder string ends in "/" (see the start test), and directory_iterator
            // lists only its direct entries.
            for (const auto& entry : fs::directory_iterator(g_job.resultsFolder))
                g_job.resultsAtCompletion.push_back(entry.path().filename().string());
            std::sort(g_job.resultsAtCompletion.begin(), g_job.resultsAtCompletion.end());
            // "Fail" is the description the failure test sets. The throw comes after the listing
            // and description are recorded, so those fields are filled even on failure.
            if (g_job.description == "Fail")
                throw KelvResult(E_UNEXPECTED, "Result import failed");
        });
    }
    HRESULT OnIntermediateFileResult(BSTR path) override
    {
        g_job.events.push_back("OnIntermediateFileResult");
        return Kelv::ComMethod(CLSID_FakeJob, IID_ISBManagedJobEvents, [&] {
            // The path is recorded as the job gave it: the server-side path, not the local copy.
            g_job.intermediatePaths.push_back(NarrowFromBSTR(path));
            KelvBSTR local;
            // The download goes back through the job itself. DownloadFile returns a separate local
            // copy whose path differs from the server path (see the downloads test).
            KelvResult::Check(m_job->DownloadFile(path, local.Receive()));
            g_job.downloadedCopies.push_back(Read(local.ToTString()));
            // Only the local copy is removed; the server file stays for the engine and for the
            // later delivery steps.
            fs::remove(local.ToTString());
            // The note is written only after the copy has been read. The engine script in the
            // announced-results test waits for this file before it overwrites the snapshot, which
            // is why the copy taken holds "one\n" and not "two\n".
            if (!g_job.takenNote.empty())
                std::ofstream(g_job.takenNote, std::ios::app) << "taken\n";
        });
    }
    HRESULT OnIntermediateDataResult(BSTR) override
    {
        g_job.events.push_back("OnIntermediateDataResult");
        return S_OK;
    }
    // These three events are not exercised by the tests and just succeed.
    HRESULT OnJobPrepareComplete(VARIANT_BOOL) override { return S_OK; }
    HRESULT OnJobDisconnect() override { return S_OK; }
    HRESULT OnJobReconnect() override { return S_OK; }

private:
    KelvComPtr<ISBManagedJob> m_job;
};

// A project with a saved deck and its side files, as the module leaves them
// in its job folder before it submits.
struct Submission {
    // folder is declared before app, so it is constructed first. Configuration(folder, engine) in
    // the initialiser list therefore sees a live folder; swapping these members would hand app an
    // unbuilt folder.
    TempFolder folder;
    HostApplication app;
    std::string jobFolder;
    std::string library;
    KelvComPtr<ISBJobManager> jobs;

    // `engine`: the command of the server program "ZELM" ("" for none).
    explicit Submission(const std::string& engine = std::string()) : app(Configuration(folder, engine))
    {
        // The module's job folder, which In() builds paths under. The files below are the ones
        // Configure names, and Start fails if any upload file among them is missing.
        jobFolder = app.DocumentsFolder() + "/Quartz ZELM GeomOptZELM";
        // The library lies outside the job folder, and it is still staged (marvik.lib appears in
        // the staged listing). This shows that staging gathers files by name from wherever they
        // are.
        library = folder.Write("libraries/marvik.lib", "species\n");
        folder.Write("project/Quartz ZELM GeomOptZELM/Quartz.gin", "opti conp\n");
        folder.Write("project/Quartz ZELM GeomOptZELM/Quartz.qsd", "{}");
        folder.Write("project/Quartz ZELM GeomOptZELM/Quartz.trjaux", "atoms\n");
        folder.Write("project/Quartz ZELM GeomOptZELM/selectedLibrary.libaux", "marvik\nStandardLibrary\n");
        // The manager is fetched once here and shared by every job a test creates on this
        // Submission.
        EXPECT_EQ(S_OK, app.Root()->get_JobManager(jobs.Receive()));
    }
    static HostConfiguration Configuration(const TempFolder& folder, const std::string& engine)
    {
        HostConfiguration configuration = ProjectIn(folder);
        // An empty engine leaves "ZELM" with no command, which RunServer and Run reject with a
        // KelvResult.
        if (!engine.empty())
            configuration.serverCommands["ZELM"] = engine;
        return configuration;
    }

    std::string In(const std::string& name) const { return jobFolder + "/" + name; }

    // The calls the module makes to configure a GeomOpt job for "Quartz".
    KelvComPtr<ISBManagedJob> Configure()
    {
        KelvComPtr<ISBManagedJob> job;
        // The template is passed as IDispatch reached through ISBState. The creation test shows
        // that an IUnknown which is no state gets E_INVALIDARG.
        KelvComPtr<HostState> jobTemplate = app.State("QMJobTemplate");
        KelvVariant templateState(static_cast<IDispatch*>(static_cast<ISBState*>(jobTemplate.get())));
        // The empty third variant means no gateway; the creation test gives a string there to set
        // one.
        EXPECT_EQ(S_OK, jobs->CreateManagedJob(Text("ZELM"), templateState.Get(), KelvVariant().Get(), job.Receive()));
        EXPECT_EQ(S_OK, job->put_TaskOriginator(Text("ZELM")));
        EXPECT_EQ(S_OK, job->put_TaskTypeDescription(Text("GeomOpt")));
        EXPECT_EQ(S_OK, job->put_TaskPrefix(Text("Quartz")));
        // Command items are kept in the order added: "UpdateInterval" first, "SeedName" later,
        // with file items in between.
        EXPECT_EQ(S_OK, job->AddServerCommandItem(Text("UpdateInterval"), Text("30")));
        EXPECT_EQ(S_OK, job->RegisterNotificationHandler(Text(Moniker)));
        const KelvVariant none;
        // By default the identifier is an empty variant. The other three trailing variants are
        // always empty and the out pointer is null, as the logged lines show ("empty, empty,
        // empty").
        const auto add = [&](const std::string& path, LONG upload, LONG download, const KelvVariant& id = KelvVariant()) {
            EXPECT_EQ(S_OK, job->AddFileTransferItem(Text(path), upload, download, id.Get(), none.Get(), none.Get(),
                                                     none.Get(), nullptr));
        };
        // Upload 0x31 is 0x20|0x10|0x01. This item is index 0 and the only one given an
        // identifier.
        add(In("Quartz.gin"), 0x31, 0, KelvVariant("Quartz"));
        EXPECT_EQ(S_OK, job->AddServerCommandItem(Text("SeedName"), Text("Quartz")));
        // Upload 0x11 is 0x10|0x01. It is staged, unlike the outputs with 0x10 alone.
        add(library, 0x11, 0);
        // Quartz.qsd is added twice, as items 2 and 3. Only one Quartz.qsd is staged, and at
        // delivery only the 0x44 item is downloaded; the 0x0 duplicate is not.
        add(In("Quartz.qsd"), 0x20, 0x44);
        add(In("Quartz.qsd"), 0x20, 0);
        // Upload 0x10 alone means the engine will write these, so they are not staged. Outputs()
        // never writes them, so all six end up in report.missing.
        for (const char* output : {"Quartz.frc", "Quartz.osc", "Quartz.dens", "Quartz.disp", "Quartz.trg", "Quartz.pre"})
            add(In(output), 0x10, 0x83);
        // Upload 0x70 is 0x40|0x20|0x10: staged as side files, and with 0x83 downloaded back at
        // delivery.
        add(In("Quartz.trjaux"), 0x70, 0x83);
        add(In("selectedLibrary.libaux"), 0x70, 0x83);
        add(In("Quartz.arc"), 0x10, 0x83);
        add(In("Quartz.res"), 0x10, 0x83);
        // The last of 15 items in all: 1 deck + 1 library + 2 qsd + 6 outputs + 2 side files +
        // arc, res and gout.
        add(In("Quartz.gout"), 0x10, 0x05);
        return job;
    }

    // Reaches the host's own ManagedJob behind the interface to read its stage, folders and held
    // settings directly. Jobs made through this app's manager are expected to be that class.
    ManagedJob& Host(ISBManagedJob* job) const { return *dynamic_cast<ManagedJob*>(job); }

    // What the engine writes.
    std::string Outputs() const
    {
        // Quartz.gout and Quartz.arc are job files with download policies, so they come home.
        // Quartz.geomopt is named by no item and is used as the intermediate file in delivery
        // requests.
        folder.Write("outputs/Quartz.gout", "final energy\n");
        folder.Write("outputs/Quartz.arc", "frames\n");
        folder.Write("outputs/Quartz.geomopt", "step 1\n");
        return folder / "outputs";
    }
};

// Only regular files, sorted. The error_code form makes a missing folder give an empty list rather
// than throw; the loop stops at the first error.
std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file())
            names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Filters the global operation log to the given services and formats each entry as
// service.call(args). For example, ManagedJob with call Start and arguments "ZELM" and "Quartz"
// becomes ManagedJob.Start("ZELM", "Quartz").
std::vector<std::string> LogOfServices(const std::vector<std::string>& services)
{
    std::vector<std::string> lines;
    for (const auto& entry : HostModel::OperationLog::Entries()) {
        if (std::find(services.begin(), services.end(), entry.service) == services.end())
            continue;
        std::string line = entry.service + "." + entry.call + "(";
        for (std::size_t i = 0; i < entry.arguments.size(); ++i)
            line += (i ? ", " : "") + entry.arguments[i];
        lines.push_back(line + ")");
    }
    return lines;
}

} // namespace

TEST(JobManager, StartStagesTheUploadFilesAndNothingElse)
{
    Submission s;
    KelvComPtr<ISBManagedJob> job = s.Configure();
    ASSERT_EQ(S_OK, job->Start()) << LastErrorText();
    ManagedJob& staged = s.Host(job.get());
    EXPECT_EQ(JobStage::Started, staged.Stage());
    // Engine inputs (0x01), copies (0x20) and side files (0x40) go; outputs
    // the engine will write (0x10 alone) do not.
    EXPECT_EQ((std::vector<std::string>{"Quartz.gin", "Quartz.qsd", "Quartz.trjaux", "marvik.lib",
                                        "selectedLibrary.libaux"}),
              Files(staged.ServerFolder()));
    // The staged copy lies inside the app's server folder, not in the module's job folder.
    EXPECT_TRUE(HostPaths::IsInside(s.app.ServerFolder(), staged.ServerFolder()));
    OutText results;
    ASSERT_EQ(S_OK, job->get_ResultsFolder(&results));
    // The results folder name differs from the module's job folder, which ends in GeomOptZELM. It
    // ends with a slash, so callers append file names directly, as the delivery test does with
    // ".job-driver".
    EXPECT_EQ(s.app.DocumentsFolder() + "/Quartz ZELM GeomOpt/", results.str());
    EXPECT_TRUE(fs::is_directory(results.str()));

    // The module deletes its job folder right after; the staged copy stays.
    fs::remove_all(s.jobFolder);
    // The read succeeds after the job folder is gone, so staging copied the files rather than
    // linking to the originals.
    EXPECT_EQ("opti conp\n", Read(staged.ServerFolder() + "/Quartz.gin"));

    // A started job keeps its settings.
    EXPECT_EQ(E_UNEXPECTED, job->put_TaskPrefix(Text("Other")));
    EXPECT_EQ(E_UNEXPECTED, job->Start());
    EXPECT_EQ("Quartz", staged.Prefix());
}

TEST(JobManager, JobKeepsWhatTheModuleGaveInOrder)
{
    Submission s;
    KelvComPtr<ISBManagedJob> job = s.Configure();
    ManagedJob& held = s.Host(job.get());
    EXPECT_EQ("ZELM", held.ServerName());
    EXPECT_EQ("ZELM", held.Originator());
    EXPECT_EQ("GeomOpt", held.TaskDescription());
    EXPECT_EQ(Moniker, held.NotificationHandler());
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"UpdateInterval", "30"}, {"SeedName", "Quartz"}}),
              held.CommandItems());
    // One item per add call. The duplicate Quartz.qsd is kept as its own item, not merged.
    ASSERT_EQ(15u, held.Items().size());
    EXPECT_EQ(s.In("Quartz.gin"), held.Items()[0]->Descriptor());
    EXPECT_EQ(0x31, held.Items()[0]->UploadPolicy());
    EXPECT_EQ("Quartz", held.Items()[0]->Identifier().String());
    EXPECT_EQ(0x44, held.Items()[2]->DownloadPolicy());
    EXPECT_EQ(0, held.Items()[3]->DownloadPolicy());
    EXPECT_EQ(0x05, held.Items()[14]->DownloadPolicy());
    // The library was added without an identifier, so its identifier is an empty variant.
    EXPECT_TRUE(held.Items()[1]->Identifier().IsEmpty());
    // The template's settings as they were when the job was made.
    EXPECT_EQ(true, held.TemplateValues()["LiveUpdateModel"]);
    // COM identities are compared, so the job holds the very template state object even if through
    // a different interface pointer.
    EXPECT_EQ(Identity(held.TemplateState()), Identity(static_cast<ISBState*>(s.app.State("QMJobTemplate").get())));
    KelvComPtr<ISBScope> scope;
    // No scope was given, so get_Scope returns S_FALSE and leaves the pointer null.
    EXPECT_EQ(S_FALSE, job->get_Scope(scope.Receive()));
    EXPECT_FALSE(scope);
}

TEST(JobManager, DeliveryPlaysTheJobsLifeAndBringsBackTheDownloadFiles)
{
    Submission s;
    // The registration lasts for this test's scope. Without it, delivery cannot make the job
    // object and throws (see the stays-staged test).
    ClassRegistration<FakeJob> registration("QorZelm.ZelmJob", CLSID_FakeJob);
    g_job = JobSeen();
    KelvComPtr<ISBManagedJob> job = s.Configure();
    ASSERT_EQ(S_OK, job->Start()) << LastErrorText();
    // With the module's folder gone, delivery can only work from the staged server copies.
    fs::remove_all(s.jobFolder);
    ManagedJob& held = s.Host(job.get());

    DeliveryRequest request;
    request.outputsFolder = s.Outputs();
    request.intermediateFiles = {"Quartz.geomopt"};
    request.intermediateData = {"step 1 done"};
    // outputsFolder stands for what the engine wrote. The request's intermediate file and data
    // produce one event each, between OnJobStart and OnJobComplete.
    const DeliveryReport report = s.app.Jobs().Deliver(held, request);

    EXPECT_TRUE(report.Succeeded()) << (report.failures.empty() ? "" : report.failures[0]);
    EXPECT_EQ((std::vector<std::string>{"OnAttach", "OnJobStart", "OnIntermediateFileResult", "OnIntermediateDataResult",
                                        "OnJobComplete", "OnDetach"}),
              g_job.events);
    // Connected like a logic of the extension, and disconnected afterwards.
    EXPECT_EQ("QMJobHandler", g_job.instance);
    EXPECT_TRUE(g_job.connectedToRoot);
    EXPECT_EQ(1, g_job.shutdowns);
    EXPECT_EQ(4u, s.app.Extension("QorZelm.Extension")->LogicNames().size());
    // The intermediate file as the server has it, and a readable local copy.
    ASSERT_EQ(1u, g_job.intermediatePaths.size());
    // Outputs() wrote the file to the outputs folder, yet the job sees it under the server folder.
    // Delivery therefore brings the outputs into the server folder before announcing them.
    EXPECT_EQ(held.ServerFolder() + "/Quartz.geomopt", g_job.intermediatePaths[0]);
    EXPECT_EQ((std::vector<std::string>{"step 1\n"}), g_job.downloadedCopies);
    // At completion the results folder holds every download-policy file the
    // server had, under its own name; the deck and library (download 0) stay.
    // The note of the process that follows the job stays until the
    // completion has been handed over, and goes then.
    EXPECT_EQ("GeomOpt", g_job.description);
    // Sorted, so ".job-driver" comes first. Present are the 0x44 qsd, the 0x83 files that exist
    // and the 0x05 gout. Absent are the download-0 deck and library and the 0x83 outputs never
    // written.
    EXPECT_EQ((std::vector<std::string>{".job-driver", "Quartz.arc", "Quartz.gout", "Quartz.qsd", "Quartz.trjaux",
                                        "selectedLibrary.libaux"}),
              g_job.resultsAtCompletion);
    // resultsFolder already ends in "/", so plain concatenation names the file inside it.
    EXPECT_FALSE(fs::exists(g_job.resultsFolder + ".job-driver"));
    EXPECT_EQ("final energy\n", Read(g_job.resultsFolder + "Quartz.gout"));
    // The 0x83 items with no file, in item order. Quartz.arc is absent because Outputs() wrote it.
    EXPECT_EQ((std::vector<std::string>{"Quartz.frc", "Quartz.osc", "Quartz.dens", "Quartz.disp", "Quartz.trg",
                                        "Quartz.pre", "Quartz.res"}),
              report.missing);
    EXPECT_EQ(JobStage::Completed, held.Stage());
    // A completed job cannot be delivered again; a second Deliver throws.
    EXPECT_THROW(s.app.Jobs().Deliver(held, DeliveryRequest()), KelvResult);
}

TEST(JobManager, OperationLogOfAWholeLife)
{
    Submission s;
    ClassRegistration<FakeJob> registration("QorZelm.ZelmJob", CLSID_FakeJob);
    g_job = JobSeen();
    // The log is global across tests, so it is cleared before this test's calls.
    HostModel::OperationLog::Clear();
    KelvComPtr<ISBManagedJob> job = s.Configure();
    ASSERT_EQ(S_OK, job->Start());
    DeliveryRequest request;
    request.outputsFolder = s.Outputs();
    request.intermediateFiles = {"Quartz.geomopt"};
    s.app.Jobs().Deliver(s.Host(job.get()), request);

    const std::string server = s.Host(job.get()).ServerFolder();
    const std::string results = s.Host(job.get()).ResultsFolder();
    // The expected AddFileTransferItem line. Policies print in hex without padding (0 gives "0x0",
    // 0x05 gives "0x5"), and empty variants print as "empty".
    const auto fti = [&](const std::string& file, const char* up, const char* down, const char* id = "empty") {
        return "ManagedJob.AddFileTransferItem(\"" + file + "\", " + up + ", " + down + ", " + id +
               ", empty, empty, empty)";
    };
    // Staged counts 5 files: gin, library, one qsd, trjaux and libaux. Downloads follow the
    // intermediate file, in item order, and cover only items with a nonzero download policy whose
    // file exists.
    const std::vector<std::string> expected{
        "JobManager.CreateManagedJob(\"ZELM\", state of \"QMJobTemplate\", empty)",
        "ManagedJob.put_TaskOriginator(\"ZELM\")",
        "ManagedJob.put_TaskTypeDescription(\"GeomOpt\")",
        "ManagedJob.put_TaskPrefix(\"Quartz\")",
        "ManagedJob.AddServerCommandItem(\"UpdateInterval\", \"30\")",
        "ManagedJob.RegisterNotificationHandler(\"" + std::string(Moniker) + "\")",
        fti(s.In("Quartz.gin"), "0x31", "0x0", "\"Quartz\""),
        "ManagedJob.AddServerCommandItem(\"SeedName\", \"Quartz\")",
        fti(s.library, "0x11", "0x0"),
        fti(s.In("Quartz.qsd"), "0x20", "0x44"),
        fti(s.In("Quartz.qsd"), "0x20", "0x0"),
        fti(s.In("Quartz.frc"), "0x10", "0x83"),
        fti(s.In("Quartz.osc"), "0x10", "0x83"),
        fti(s.In("Quartz.dens"), "0x10", "0x83"),
        fti(s.In("Quartz.disp"), "0x10", "0x83"),
        fti(s.In("Quartz.trg"), "0x10", "0x83"),
        fti(s.In("Quartz.pre"), "0x10", "0x83"),
        fti(s.In("Quartz.trjaux"), "0x70", "0x83"),
        fti(s.In("selectedLibrary.libaux"), "0x70", "0x83"),
        fti(s.In("Quartz.arc"), "0x10", "0x83"),
        fti(s.In("Quartz.res"), "0x10", "0x83"),
        fti(s.In("Quartz.gout"), "0x10", "0x5"),
        "ManagedJob.Start(\"ZELM\", \"Quartz\")",
        "JobManager.Staged(\"" + server + "\", 5, \"" + results + "\")",
        "JobManager.Deliver(\"" + std::string(Moniker) + "\", \"" + s.folder / "outputs" + "\")",
        "JobDelivery.OnAttach(S_OK)",
        "JobDelivery.OnJobStart(S_OK)",
        "ManagedJob.DownloadFile(\"" + server + "/Quartz.geomopt\")",
        "JobDelivery.OnIntermediateFileResult Quartz.geomopt(S_OK)",
        "JobDelivery.Download(\"Quartz.qsd\", 0x44)",
        "JobDelivery.Download(\"Quartz.trjaux\", 0x83)",
        "JobDelivery.Download(\"selectedLibrary.libaux\", 0x83)",
        "JobDelivery.Download(\"Quartz.arc\", 0x83)",
        "JobDelivery.Download(\"Quartz.gout\", 0x5)",
        "JobDelivery.OnJobComplete(S_OK)",
        "JobDelivery.OnDetach(S_OK)",
    };
    EXPECT_EQ(expected, LogOfServices({"JobManager", "ManagedJob", "JobDelivery"}));
}

TEST(JobManager, DeliveryStopsAtStagingWhenTheJobObjectCannotBeMade)
{
    Submission s;
    KelvComPtr<ISBManagedJob> job = s.Configure();
    ASSERT_EQ(S_OK, job->Start());
    ManagedJob& held = s.Host(job.get());
    DeliveryRequest request;
    request.outputsFolder = s.Outputs();
    try {
        // No class is registered under "QorZelm.ZelmJob", so the job object cannot be made. The
        // message must name the class and say the job stays staged.
        s.app.Jobs().Deliver(held, request);
        FAIL() << "delivered without a job object";
    } catch (const KelvResult& error) {
        EXPECT_NE(std::string::npos, error.GetMessage().find("QorZelm.ZelmJob")) << error.GetMessage();
        EXPECT_NE(std::string::npos, error.GetMessage().find("stays staged")) << error.GetMessage();
    }
    // The failure changes nothing: the stage stays Started and no file reached the results folder.
    EXPECT_EQ(JobStage::Started, held.Stage());
    EXPECT_TRUE(Files(held.ResultsFolder()).empty());

    // Once the class exists the same job can be delivered.
    ClassRegistration<FakeJob> registration("QorZelm.ZelmJob", CLSID_FakeJob);
    g_job = JobSeen();
    EXPECT_TRUE(s.app.Jobs().Deliver(held, request).Succeeded());
    EXPECT_EQ((std::vector<std::string>{"OnAttach", "OnJobStart", "OnJobComplete", "OnDetach"}), g_job.events);
}

TEST(JobManager, FailedEventsAreReportedAndTheJobObjectIsStillDetached)
{
    Submission s;
    ClassRegistration<FakeJob> registration("QorZelm.ZelmJob", CLSID_FakeJob);
    g_job = JobSeen();
    KelvComPtr<ISBManagedJob> job;
    KelvVariant none;
    // A bare job with no template, no gateway and no file items still starts and delivers.
    ASSERT_EQ(S_OK, s.jobs->CreateManagedJob(Text("ZELM"), none.Get(), none.Get(), job.Receive()));
    job->put_TaskTypeDescription(Text("Fail"));
    job->put_TaskPrefix(Text("Quartz"));
    job->RegisterNotificationHandler(Text(Moniker));
    ASSERT_EQ(S_OK, job->Start());
    // An empty request delivers no intermediate events, so OnJobComplete is the only failing
    // callback.
    const DeliveryReport report = s.app.Jobs().Deliver(s.Host(job.get()), DeliveryRequest());
    ASSERT_EQ(1u, report.failures.size());
    // Each failure is prefixed with the event's name.
    EXPECT_EQ("OnJobComplete: Result import failed", report.failures[0]);
    // The failure does not cut the life short: OnDetach still comes last and Shutdown still runs
    // once.
    EXPECT_EQ("OnDetach", g_job.events.back());
    EXPECT_EQ(1, g_job.shutdowns);
}

TEST(JobManager, StartRefusesAMissingInputAndStagesNothing)
{
    Submission s;
    KelvComPtr<ISBManagedJob> job = s.Configure();
    // A side file with upload 0x70 is removed after configuring, so it is missing at Start.
    fs::remove(s.In("Quartz.trjaux"));
    EXPECT_TRUE(FAILED(job->Start()));
    EXPECT_NE(std::string::npos, LastErrorText().find("Quartz.trjaux"));
    EXPECT_EQ(JobStage::Created, s.Host(job.get()).Stage());
    // Refusal happens before anything is copied; not even the app's server folder is created.
    EXPECT_FALSE(Exists(s.app.ServerFolder()));
    OutText results;
    // Without a start there is no results folder to give.
    EXPECT_EQ(E_UNEXPECTED, job->get_ResultsFolder(&results));
}

TEST(JobManager, CreateManagedJobChecksServerTemplateAndGateway)
{
    Submission s;
    KelvComPtr<ISBManagedJob> job;
    const KelvVariant none;
    // "KORVEL" has no configuration, so the server name is rejected, and the error text names it.
    EXPECT_EQ(E_INVALIDARG, s.jobs->CreateManagedJob(Text("KORVEL"), none.Get(), none.Get(), job.Receive()));
    EXPECT_NE(std::string::npos, LastErrorText().find("KORVEL"));
    // A plain CKelvUnknown is no state, so it is refused as a template.
    KelvComPtr<IUnknown> notAState = KelvComPtr<IUnknown>::Adopt((new CKelvUnknown())->ControllingUnknown());
    EXPECT_EQ(E_INVALIDARG, s.jobs->CreateManagedJob(Text("ZELM"), KelvVariant(notAState.get()).Get(), none.Get(),
                                                     job.Receive()));
    // The gateway must be a string; the number 3 is rejected, and "cluster" is kept as given.
    EXPECT_EQ(E_INVALIDARG, s.jobs->CreateManagedJob(Text("ZELM"), none.Get(), KelvVariant(3).Get(), job.Receive()));
    ASSERT_EQ(S_OK, s.jobs->CreateManagedJob(Text("ZELM"), none.Get(), KelvVariant("cluster").Get(), job.Receive()));
    EXPECT_EQ("cluster", s.Host(job.get()).Gateway());
    OutText safe;
    // Parentheses become "_" and spaces stay: "Quartz (1 0 4)" gives "Quartz _1 0 4_".
    ASSERT_EQ(S_OK, job->MakeSafeName(Text("Quartz (1 0 4)"), &safe));
    EXPECT_EQ("Quartz _1 0 4_", safe.str());
    // The disk manager's rule with both flags false: a parent-folder name
    // never survives.
    for (const char* name : {"..", "../up", "a\\b"}) {
        OutText jobSafe;
        ASSERT_EQ(S_OK, job->MakeSafeName(Text(name), &jobSafe));
        OutText diskSafe;
        ASSERT_EQ(S_OK, s.app.Disk().MakeSafeFileName(Text(name), VARIANT_FALSE, VARIANT_FALSE, &diskSafe));
        // The job's result equals the disk manager's for each name, holds no separator, and is
        // never "..".
        EXPECT_EQ(diskSafe.str(), jobSafe.str()) << name;
        EXPECT_EQ(std::string::npos, jobSafe.str().find_first_of("/\\")) << name;
        EXPECT_NE("..", jobSafe.str());
    }
}

TEST(JobManager, DownloadsComeOnlyFromTheServerFolder)
{
    Submission s;
    KelvComPtr<ISBManagedJob> job = s.Configure();
    OutText local;
    // Before Start there is no server folder to download from, so the call returns E_UNEXPECTED.
    EXPECT_EQ(E_UNEXPECTED, job->DownloadFile(Text("Quartz.gin"), &local));
    ASSERT_EQ(S_OK, job->Start());
    const std::string server = s.Host(job.get()).ServerFolder();
    // A plain name is resolved in the server folder. The copy is at a different path with the same
    // ".gin" extension.
    ASSERT_EQ(S_OK, job->DownloadFile(Text("Quartz.gin"), &local));
    EXPECT_EQ("opti conp\n", Read(local.str()));
    EXPECT_NE(server + "/Quartz.gin", local.str());
    EXPECT_TRUE(PathUtilities::MatchesExtension(local.str(), ".gin"));
    // Refused are: a path climbing out to the module's folder, the library's original location,
    // the server folder itself, and "..".
    for (const std::string& outside : {server + "/../../Quartz ZELM GeomOptZELM/Quartz.gin", s.library, server,
                                       std::string("..")}) {
        OutText refused;
        EXPECT_EQ(E_ACCESSDENIED, job->DownloadFile(Text(outside), &refused)) << outside;
    }
    OutText missing;
    // A name inside the server folder that does not exist fails, but is not among the refused
    // paths.
    EXPECT_TRUE(FAILED(job->DownloadFile(Text("Quartz.gout"), &missing)));
}

TEST(JobManager, TheEngineRunsOnlyWhereACommandIsConfigured)
{
    {
        Submission s;
        KelvComPtr<ISBManagedJob> job = s.Configure();
        ASSERT_EQ(S_OK, job->Start());
        try {
            // A Submission without an engine has no command for "ZELM", and RunServer throws with
            // a message naming the program.
            s.app.Jobs().RunServer(s.Host(job.get()));
            FAIL();
        } catch (const KelvResult& error) {
            EXPECT_NE(std::string::npos,
                      error.GetMessage().find("No engine command is configured for the server program \"ZELM\""));
        }
    }
    // %SEED% becomes the task prefix and the command runs in the server folder. With prefix Quartz
    // it copies Quartz.gin into Quartz.gout there.
    Submission s("cat %SEED%.gin > %SEED%.gout");
    KelvComPtr<ISBManagedJob> job = s.Configure();
    ASSERT_EQ(S_OK, job->Start());
    s.app.Jobs().RunServer(s.Host(job.get()));
    EXPECT_EQ("opti conp\n", Read(s.Host(job.get()).ServerFolder() + "/Quartz.gout"));

    // The command can be replaced on a live app; a nonzero exit is thrown with its status in the
    // message.
    s.app.Jobs().SetServerCommand("ZELM", "exit 3");
    try {
        s.app.Jobs().RunServer(s.Host(job.get()));
        FAIL();
    } catch (const KelvResult& error) {
        EXPECT_NE(std::string::npos, error.GetMessage().find("status 3")) << error.GetMessage();
    }
}

// The seed is one word of the engine command, whatever it holds, and a seed
// that begins with "-" never reaches the engine as an option.
TEST(JobManager, TheSeedReachesTheEngineAsOneWord)
{
    const struct {
        const char* seed;
        const char* seen;
    } cases[] = {{"Quartz", "[Quartz]"}, {"my crystal", "[my crystal]"}, {"it's (1)", "[it's (1)]"}, {"-v", "[./-v]"}};
    for (const auto& c : cases) {
        Submission s("printf '[%s]' %SEED% > seen.txt");
        KelvComPtr<ISBManagedJob> job;
        const KelvVariant none;
        ASSERT_EQ(S_OK, s.jobs->CreateManagedJob(Text("ZELM"), none.Get(), none.Get(), job.Receive()));
        ASSERT_EQ(S_OK, job->put_TaskPrefix(Text(c.seed)));
        // The deck keeps the name Quartz.gin whatever the seed is. The command only prints the
        // seed and never reads the deck.
        ASSERT_EQ(S_OK, job->AddFileTransferItem(Text(s.In("Quartz.gin")), 0x31, 0, none.Get(), none.Get(),
                                                 none.Get(), none.Get(), nullptr));
        ASSERT_EQ(S_OK, job->Start()) << LastErrorText();
        s.app.Jobs().RunServer(s.Host(job.get()));
        EXPECT_EQ(c.seen, Read(s.Host(job.get()).ServerFolder() + "/seen.txt")) << c.seed;
    }
}

// A command that quotes %SEED% itself keeps its quotes as the only ones:
// the seed reaches the engine unchanged, with no literal quotes added.
TEST(JobManager, TheCommandsOwnQuotesAroundTheSeedStay)
{
    const struct {
        const char* command;
        const char* seed;
        const char* seen;
    } cases[] = {
        {"printf '[%s]' \"%SEED%\" > seen.txt", "Quartz", "[Quartz]"},
        {"printf '[%s]' \"%SEED%.gin\" > seen.txt", "my $crystal \"1\"", "[my $crystal \"1\".gin]"},
        {"printf '[%s]' '%SEED%' > seen.txt", "it's (1)", "[it's (1)]"},
        {"printf '[%s]' \"%SEED%\" > seen.txt", "-v", "[./-v]"},
        {"printf '[%s|%s]' %SEED% \"%SEED%\" > seen.txt", "a b", "[a b|a b]"},
    };
    for (const auto& c : cases) {
        Submission s(c.command);
        KelvComPtr<ISBManagedJob> job;
        const KelvVariant none;
        ASSERT_EQ(S_OK, s.jobs->CreateManagedJob(Text("ZELM"), none.Get(), none.Get(), job.Receive()));
        ASSERT_EQ(S_OK, job->put_TaskPrefix(Text(c.seed)));
        ASSERT_EQ(S_OK, job->AddFileTransferItem(Text(s.In("Quartz.gin")), 0x31, 0, none.Get(), none.Get(),
                                                 none.Get(), none.Get(), nullptr));
        ASSERT_EQ(S_OK, job->Start()) << LastErrorText();
        s.app.Jobs().RunServer(s.Host(job.get()));
        EXPECT_EQ(c.seen, Read(s.Host(job.get()).ServerFolder() + "/seen.txt")) << c.command << " " << c.seed;
    }
}

// ------------------------------------------------------------ engine runs

namespace {

// A started job of `engine` with the fake job object registered.
struct EngineRun {
    // Members are built in declaration order: Submission, then the registration, then the job.
    // g_job is reset before Configure and Start so the fake's record begins with this run.
    explicit EngineRun(const std::string& engine) : s(engine), registration("QorZelm.ZelmJob", CLSID_FakeJob)
    {
        g_job = JobSeen();
        job = s.Configure();
        EXPECT_EQ(S_OK, job->Start()) << LastErrorText();
    }
    ManagedJob& Held() { return s.Host(job.get()); }
    // Runs the engine and delivers the job, returning the combined report. The tests show events
    // arriving while the engine runs.
    DeliveryReport Run() { return s.app.Jobs().Run(Held()); }

    Submission s;
    ClassRegistration<FakeJob> registration;
    KelvComPtr<ISBManagedJob> job;
};

// Each line is followed by "|", so {"a", "b"} gives "a|b|". Used only to print failures on one
// line.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "|";
    return text;
}

} // namespace

TEST(JobManagerEngine, AnnouncedResultsReachTheJobObjectWhileTheEngineRuns)
{
    // Each announced snapshot is delivered while the engine runs: the
    // engine writes the file again only once the job object has taken it
    // (or after a minute, and then the copy taken is the second).
    const TempFolder notes;
    // The note lives outside the server folder, so it is neither a job file nor an unnamed engine
    // output.
    const std::string taken = notes.File("taken");
    // The script writes and announces a snapshot, prints plain chatter (no event) and a data
    // announcement, then waits up to 1200 × 0.05 s = 60 s for the note. It then rewrites the
    // snapshot, writes the archive and announces it by absolute path.
    EngineRun run("printf 'one\\n' > %SEED%.step1.geomopt; echo '@intermediate-file %SEED%.step1.geomopt';"
                  " echo engine chatter; echo '@intermediate-data half way';"
                  " i=0; while [ ! -e '" + taken + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done;"
                  " printf 'two\\n' > %SEED%.step1.geomopt; printf 'frames\\n' > %SEED%.arc;"
                  " echo '@intermediate-file '$PWD/%SEED%.arc; echo done >&2");
    // With the note set, the fake appends "taken" after each download, which releases the engine's
    // wait.
    g_job.takenNote = taken;
    const DeliveryReport report = run.Run();
    EXPECT_TRUE(report.Succeeded()) << Joined(report.failures);
    EXPECT_EQ((std::vector<std::string>{"OnAttach", "OnJobStart", "OnIntermediateFileResult",
                                        "OnIntermediateDataResult", "OnIntermediateFileResult", "OnJobComplete",
                                        "OnDetach"}),
              g_job.events);
    const std::string server = run.Held().ServerFolder();
    // A relative and an absolute announcement both resolve to paths inside the server folder.
    EXPECT_EQ((std::vector<std::string>{server + "/Quartz.step1.geomopt", server + "/Quartz.arc"}),
              g_job.intermediatePaths);
    // "one\n" proves the first snapshot was taken before the engine rewrote it.
    EXPECT_EQ((std::vector<std::string>{"one\n", "frames\n"}), g_job.downloadedCopies);
    EXPECT_NE(std::string::npos, report.engine.find("exited with status 0")) << report.engine;
    // Standard error lines are collected separately from standard output, so "done" is the only
    // entry.
    EXPECT_EQ((std::vector<std::string>{"done"}), report.engineErrors);
    // The engine's archive came home by its download policy before completion.
    EXPECT_NE(std::find(g_job.resultsAtCompletion.begin(), g_job.resultsAtCompletion.end(), "Quartz.arc"),
              g_job.resultsAtCompletion.end());
    EXPECT_EQ(JobStage::Completed, run.Held().Stage());
    // Its results home, the run's engine folder goes.
    EXPECT_FALSE(fs::exists(server)) << server;
}

// What the engine wrote that no job file named is never removed unread: it
// comes into the results folder before the engine folder goes, or, when it
// cannot, the folder stays and the report says why.
TEST(JobManagerEngine, FilesTheEngineWroteOfItsOwnAccordComeHomeOrKeepTheFolder)
{
    struct Row {
        const char* engine;
        // An empty string means no such file; a non-empty one is written into the results folder
        // before the run.
        const char* already;  // a file the results folder holds before the run
        std::vector<std::string> broughtHome;
        const char* kept;     // in the reason the folder stays ("" when it goes)
    };
    // Row 1 shows unnamed files coming home in sorted order. Row 3 waits until a "downloads"
    // folder exists in the server folder, which marks the job's copy being made, before writing
    // on. Rows 4 and 5 show the folder kept: a name clash, then a subfolder.
    const Row rows[] = {
        {"printf 'xyz\\n' > relaxed.xyz; printf 'dump\\n' > fitting.grs", "", {"fitting.grs", "relaxed.xyz"}, ""},
        // An announced file was handed to the job as it ran: read already.
        {"printf 'one\\n' > %SEED%.step1.geomopt; echo '@intermediate-file %SEED%.step1.geomopt'", "", {}, ""},
        // Written on after it was handed (the job's copy of it made), it
        // holds what was not read.
        {"printf 'one\\n' > %SEED%.step1.geomopt; echo '@intermediate-file %SEED%.step1.geomopt';"
         " while [ ! -d downloads ]; do sleep 0.01; done;"
         " printf 'one and two\\n' > %SEED%.step1.geomopt",
         "", {"Quartz.step1.geomopt"}, ""},
        {"printf 'mine\\n' > notes.txt", "notes.txt", {}, "\"notes.txt\", and the results folder holds a file"},
        {"mkdir sub && printf 'x' > sub/inner.txt", "", {}, "\"sub\", which is no plain file"},
    };
    for (const Row& row : rows) {
        // Labels any failure in this iteration with the engine command of its row.
        SCOPED_TRACE(row.engine);
        EngineRun run(row.engine);
        const std::string results = run.Held().ResultsFolder();
        // The first character tells whether the row names a file; "" means none.
        if (*row.already)
            QzTest::WriteFile(results + "/" + row.already, "the user's\n");
        const DeliveryReport report = run.Run();
        EXPECT_TRUE(report.Succeeded()) << Joined(report.failures);
        std::vector<std::string> home;
        for (const std::string& path : report.broughtHome) {
            home.push_back(fs::path(path).filename().string());
            // Files come home only in rows where the server folder goes, so reading the old path
            // gives an empty string while the brought copy has content.
            EXPECT_EQ(Read(run.Held().ServerFolder() + "/" + home.back()), std::string()) << "read from a gone folder";
            EXPECT_NE(Read(path), std::string()) << path;
        }
        EXPECT_EQ(row.broughtHome, home);
        if (*row.kept) {
            // The kept-folder reason names the file and the cause, and the folder is still a
            // directory.
            EXPECT_NE(report.serverFolderKept.find(row.kept), std::string::npos) << report.serverFolderKept;
            EXPECT_TRUE(fs::is_directory(run.Held().ServerFolder()));
        } else {
            EXPECT_EQ(report.serverFolderKept, std::string());
            EXPECT_FALSE(fs::exists(run.Held().ServerFolder()));
        }
        if (*row.already) {
            // A clashing name never overwrites the user's file in the results folder.
            EXPECT_EQ("the user's\n", Read(results + "/" + row.already));
        }
    }
}

TEST(JobManagerEngine, FailingEngineIsReportedAndTheJobStillCompletes)
{
    EngineRun run("printf 'partial\\n' > %SEED%.gout; for i in 1 2 3 4 5 6 7 8 9 10 11 12; do echo line $i >&2; done;"
                  " printf 'last words' >&2; exit 3");
    const DeliveryReport report = run.Run();
    ASSERT_EQ(1u, report.failures.size());
    const std::string& failure = report.failures[0];
    EXPECT_EQ(0u, failure.find("Engine: The engine command")) << failure;
    EXPECT_NE(std::string::npos, failure.find("exited with status 3")) << failure;
    // The last ten lines of standard error, the unterminated one included.
    EXPECT_EQ(std::string::npos, failure.find("line 2\n")) << failure;
    // Error lines are joined with a newline and two spaces of indent before each following line.
    EXPECT_NE(std::string::npos, failure.find("line 12\n  last words")) << failure;
    EXPECT_EQ(10u, report.engineErrors.size());
    // Its files still came home and the job object completed and detached.
    EXPECT_EQ("partial\n", Read(run.Held().ResultsFolder() + "/Quartz.gout"));
    EXPECT_EQ((std::vector<std::string>{"OnAttach", "OnJobStart", "OnJobComplete", "OnDetach"}), g_job.events);
    // A failed run's engine folder stays for the user to look into.
    EXPECT_TRUE(fs::is_regular_file(run.Held().ServerFolder() + "/Quartz.gout"));
}

TEST(JobManagerEngine, TimeLimitStopsAHungEngineAndItsChildren)
{
    // Both sleeps would hold the run for 30 s, one in the background, so only the limit ends it.
    EngineRun run("printf 'x' > %SEED%.gout; sleep 30 & sleep 30");
    // The limit leaves the engine ample time to write its output first.
    run.s.app.Jobs().SetTimeLimit(3);
    const DeliveryReport report = run.Run();
    ASSERT_EQ(1u, report.failures.size());
    EXPECT_NE(std::string::npos, report.failures[0].find("was stopped after the time limit of 3 s"))
        << report.failures[0];
    EXPECT_EQ("x", Read(run.Held().ResultsFolder() + "/Quartz.gout"));
    EXPECT_EQ((std::vector<std::string>{"OnAttach", "OnJobStart", "OnJobComplete", "OnDetach"}), g_job.events);
}

TEST(JobManagerEngine, AnnouncementsOutsideTheServerFolderAreRefused)
{
    // One announcement climbs out of the server folder and one names a file that does not exist.
    // Each is refused with its own failure, in announcement order.
    EngineRun run("echo '@intermediate-file ../../outside.arc'; echo '@intermediate-file missing.arc'");
    const DeliveryReport report = run.Run();
    ASSERT_EQ(2u, report.failures.size()) << Joined(report.failures);
    EXPECT_NE(std::string::npos, report.failures[0].find("\"../../outside.arc\", which is not a file"));
    EXPECT_NE(std::string::npos, report.failures[1].find("\"missing.arc\""));
    // Neither refused announcement reached the job object.
    EXPECT_TRUE(g_job.intermediatePaths.empty());
}

// The engine runs in the job's server folder, so a relative name it
// announces ("./-rf.arc" of a seed that begins with "-") lies there.
TEST(JobManagerEngine, RelativeAnnouncementsLieInTheServerFolder)
{
    EngineRun run("printf 'frames\\n' > ./-rf.arc; echo '@intermediate-file ./-rf.arc'");
    const DeliveryReport report = run.Run();
    EXPECT_TRUE(report.Succeeded()) << Joined(report.failures);
    // The "./" is dropped, and the name resolves inside the server folder as "-rf.arc".
    EXPECT_EQ((std::vector<std::string>{run.Held().ServerFolder() + "/-rf.arc"}), g_job.intermediatePaths);
    EXPECT_EQ((std::vector<std::string>{"frames\n"}), g_job.downloadedCopies);
}

TEST(JobManagerEngine, NoCommandOrAnUnstartedJobFailsBeforeAnyEvent)
{
    {
        // EngineRun starts the job, but no command is configured, so Run throws before OnAttach
        // and the job stays Started.
        EngineRun run("");
        EXPECT_THROW(run.Run(), KelvResult);
        EXPECT_TRUE(g_job.events.empty());
        EXPECT_EQ(JobStage::Started, run.Held().Stage());
    }
    // Here a command exists, but the job was only configured, never started, so Run throws for
    // that reason.
    Submission s("true");
    KelvComPtr<ISBManagedJob> job = s.Configure();
    EXPECT_THROW(s.app.Jobs().Run(s.Host(job.get())), KelvResult);
}
