#include "WorkerRoad.h"

#include "CreateID128.h"
#include "Exec.h"
#include "FilePath.h"
#include "ThumbJobs.h"
#include "WorkerClient.h"

#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>
#include <vector>

using mediaworker::Status;

namespace
{
// An answer queued from a worker's thread must wake the loop that runs now:
// the toolkit wakes only the application's main loop, and a loop of its own
// (the command line's) would otherwise see the answer at its next timer.
void WakeLoop()
{
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->WakeUp();
}

std::string Bytes(const wxString& path)
{
    // The converted buffer has no data when the name cannot be expressed in the file system's
    // encoding; building a std::string from that null pointer would be undefined, so the result is
    // empty.
    const wxCharBuffer b = path.fn_str();
    return b.data() ? std::string(b.data()) : std::string();
}

wxString Text(const std::string& bytes)
{
    return DecodeUtf8Lenient(bytes.data(), bytes.size());
}

// The report as the engine reads ffmpeg's: line by line, each ended by a line feed.
wxString ReportText(const std::string& report)
{
    wxArrayString lines;
    DecodeOutputLines(report, lines);
    wxString text;
    for (const wxString& l : lines)
        text += l + "\n";
    return text;
}

// Whether the worker names every thumbnail 1..count as written: it puts each
// in place only when whole, before it says so, so the set is whole without a
// look.
bool WroteEvery(const std::vector<int>& written, int count)
{
    std::vector<bool> seen(static_cast<size_t>(std::max(count, 0)), false);
    size_t found = 0;
    for (int n : written)
        if (n >= 1 && n <= count && !seen[static_cast<size_t>(n - 1)])
        {
            seen[static_cast<size_t>(n - 1)] = true;
            ++found;
        }
    return found == seen.size();
}

// Copies the job into plain values, so that a request on another thread does not depend on the
// caller's StripJob staying alive.
mediaworker::StripTarget TargetOf(const WorkerRoad::StripJob& job)
{
    mediaworker::StripTarget target;
    target.count = job.count;
    target.width = job.width;
    target.height = job.height;
    target.folder = Bytes(job.styleFolder);
    target.id = Bytes(job.id);
    return target;
}
}

wxString WorkerRoad::Program(const wxString& programDir)
{
    wxString road;
    if (wxGetEnv("REELSHELF_MEDIA_WORKER", &road) && (road == "off" || road == "0"))
        return wxString();
    const wxString program = FilePath::Combine(FilePath::Combine(programDir, "cores"), "MediaWorker");
    return wxFileName::IsFileExecutable(program) ? program : wxString();
}

WorkerRoad::StripAnswer WorkerRoad::TakeStrip(const mediaworker::StripResult& result, int count)
{
    StripAnswer answer;
    answer.why = Text(result.message);
    if (result.present)
    {
        answer.strip = Strip::Present;
        return answer;
    }
    switch (result.status)
    {
    case Status::Ok:
        answer.strip = WroteEvery(result.written, count) ? Strip::Made : Strip::Failed;
        break;
    case Status::Unreadable:
    case Status::BadRequest:
    case Status::Unavailable:
        answer.strip = Strip::Tools;
        break;
    case Status::Stopped:
        answer.strip = Strip::Stopped;
        break;
    case Status::NoVideo:
    case Status::TimedOut:
    case Status::Failed:
    case Status::Crashed:
    case Status::OutOfMemory:
        answer.strip = Strip::Failed;
        break;
    }
    return answer;
}

WorkerRoad::ProbeAnswer WorkerRoad::TakeProbe(const mediaworker::ProbeResult& result, int count)
{
    ProbeAnswer answer;
    answer.why = Text(result.message);
    switch (result.status)
    {
    case Status::Ok:
        answer.then = Then::Row;
        answer.report = ReportText(result.report);
        break;
    case Status::Unreadable:
    case Status::BadRequest:
    case Status::Unavailable:
    case Status::NoVideo:
        answer.then = Then::Tools;
        break;
    case Status::Stopped:
        answer.then = Then::Stopped;
        break;
    case Status::TimedOut:
    case Status::Failed:
    case Status::Crashed:
    case Status::OutOfMemory:
        answer.then = Then::Unusable;
        // A timeout leads to Unusable as a crash does; the flag lets the caller tell the two
        // apart.
        answer.timedOut = result.status == Status::TimedOut;
        break;
    }
    // The strip is looked at only when the probe gave a row. Otherwise it stays NotAsked, even if
    // one was requested.
    if (answer.then == Then::Row && result.strip.asked)
    {
        const StripAnswer strip = TakeStrip(result.strip, count);
        answer.strip = strip.strip;
        if (!strip.why.empty())
            answer.why = strip.why;
        if (result.strip.status == Status::NoVideo)
            answer.strip = Strip::Failed;
    }
    return answer;
}

WorkerRoad::WorkerRoad(wxEvtHandler& owner, const wxString& program, int slots, std::function<void()> arrived)
    : m_owner(owner), m_program(program), m_asked(slots), m_arrived(std::move(arrived))
{
    mediaworker::WorkerClient::Options options;
    options.program = Bytes(program);
    m_pool = std::make_unique<mediaworker::WorkerPool>(options, slots);
    // The pool's own slot count decides when Answered calls the owner; the number asked for is
    // kept apart, for Serves.
    m_slots = static_cast<size_t>(m_pool->Slots());
}

WorkerRoad::~WorkerRoad()
{
    m_pool.reset();
}

void WorkerRoad::Answered(wxEvtHandler* owner, const std::shared_ptr<State>& state, size_t slots,
                          const std::function<void()>& arrived, std::function<void()> answer)
{
    bool call = false;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->inbox.push_back(std::move(answer));
        // A worker with no request left waiting would sit idle until the
        // owner's next turn: the owner is called while each still has the
        // one it works on.
        const size_t left = --state->unanswered;
        // With 4 slots and 40 requests, the first 35 answers only queue up; the 36th leaves 4
        // unanswered and calls the owner. Further answers then add no second call until Deliver
        // clears the flag. The last answer leaves 0, so it either makes a call or finds one on its
        // way, and none is stranded.
        call = !state->called && left <= slots;
        state->called = state->called || call;
    }
    if (call)
    {
        owner->CallAfter([arrived] { arrived(); });
        WakeLoop();
    }
}

size_t WorkerRoad::Deliver()
{
    std::vector<std::function<void()>> answers;
    {
        // The flag is cleared under the same lock that empties the inbox: an answer arriving later
        // sees it cleared and can call the owner again.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        answers.swap(m_state->inbox);
        m_state->called = false;
    }
    // Run without the lock, because a done may ask for the next file, and Probe and Cut take this
    // mutex themselves. Answers that arrive meanwhile wait for the next Deliver.
    for (const std::function<void()>& answer : answers)
        answer();
    return answers.size();
}

void WorkerRoad::Probe(const wxString& path, long limitMs, const StripJob* strip, long stripLimitMs,
                       std::function<void(const ProbeAnswer&)> done)
{
    // Two counts for one request: running falls when its answer is delivered, on the owner's
    // thread, while unanswered falls as soon as the worker has answered, hence the lock.
    ++m_state->running;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->unanswered;
    }
    const bool withStrip = strip != nullptr;
    const bool ownId = strip && strip->id.empty();
    // The strip pointer is read here and not inside the job, so the caller's StripJob need only
    // last until Probe returns.
    const mediaworker::StripTarget target = strip ? TargetOf(*strip) : mediaworker::StripTarget();
    const int count = strip ? strip->count : 0;
    wxEvtHandler* owner = &m_owner;
    std::shared_ptr<State> state = m_state;
    const size_t slots = m_slots;
    const std::function<void()> arrived = m_arrived;
    m_pool->Submit([owner, state, slots, arrived, path, file = Bytes(path), limitMs, withStrip, ownId, target,
                    stripLimitMs, count, done = std::move(done)](mediaworker::WorkerClient& client) mutable {
        // The id is read here, beside the worker, rather than on the owner's
        // thread: it costs a few reads of the file.
        wxString id;
        mediaworker::StripTarget cut = target;
        bool cutIt = withStrip;
        if (ownId)
        {
            wxLogNull quiet; // a file gone meanwhile has no id: no strip
            id = CreateID128::CreateID(path);
            // Without a usable id the file is still probed, just with no strip. CreateID gives
            // empty text below 17 bytes, for instance: 16 / 17 is a step of 0.
            cutIt = ThumbJobs::IsThumbId(id);
            cut.id = Bytes(id);
        }
        const mediaworker::ProbeResult result = client.Probe(file, limitMs, cutIt ? &cut : nullptr, stripLimitMs);
        Answered(owner, state, slots, arrived, [state, result, count, id, done] {
            // This closure runs in Deliver, so running and broken need no lock. Both are settled
            // before done, which may look at them or ask for more. Once set, broken stays set for
            // the life of the road.
            --state->running;
            state->broken = state->broken || result.status == Status::Unavailable;
            ProbeAnswer answer = TakeProbe(result, count);
            answer.id = id;
            done(answer);
        });
    });
}

void WorkerRoad::Cut(const wxString& path, long duration, const StripJob& strip, long limitMs,
                     std::function<void(const StripAnswer&)> done)
{
    ++m_state->running;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->unanswered;
    }
    wxEvtHandler* owner = &m_owner;
    std::shared_ptr<State> state = m_state;
    const size_t slots = m_slots;
    const std::function<void()> arrived = m_arrived;
    // Unlike Probe, Cut reads no content id: the id in the strip job goes to the worker as it is.
    m_pool->Submit([owner, state, slots, arrived, file = Bytes(path), duration, target = TargetOf(strip), limitMs,
                    done = std::move(done)](mediaworker::WorkerClient& client) {
        const mediaworker::StripResult result = client.Strip(file, duration, target, limitMs);
        Answered(owner, state, slots, arrived, [state, result, count = target.count, done] {
            --state->running;
            state->broken = state->broken || result.status == Status::Unavailable;
            done(TakeStrip(result, count));
        });
    });
}

void WorkerRoad::Stop()
{
    // Interrupted requests still come back through the inbox, so the owner has to go on delivering
    // until running is 0.
    m_pool->Interrupt();
}

void WorkerRoad::Resume()
{
    m_pool->Resume();
}

void WorkerRoad::Warm()
{
    m_pool->Warm();
}

bool WorkerRoad::Serves(const wxString& program, int slots) const
{
    // Compared with the slots asked for, since the pool may have settled on another number.
    // Answers not yet delivered also keep the road from serving a new run, as running still counts
    // them.
    return !m_state->broken && m_state->running == 0 && program == m_program && slots == m_asked;
}

std::vector<long> WorkerRoad::Pids() const
{
    return m_pool->Pids();
}
