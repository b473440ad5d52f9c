#pragma once

#include "WorkerProtocol.h"

#include <wx/event.h>
#include <wx/string.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace mediaworker
{
class WorkerPool;
}

// The media worker as the library engine's road to read files and cut
// strips: one worker per job slot (cores/MediaWorker), each request on a
// thread of its slot, its answer handed back on the engine's thread. What the
// worker cannot read goes back to the outside tools (ffmpeg, Thumbforge).
//
// Answers wait in the road until the owner collects them (Deliver): it is
// called to do so only once the workers are about to run out of requests,
// so that a turn of the owner's loop takes many answers at once.
class WorkerRoad
{
public:
    // The worker of a program folder; empty when it is not there, or when
    // REELSHELF_MEDIA_WORKER is "off" (or "0"): then the tools do everything.
    static wxString Program(const wxString& programDir);

    // What the engine does with a file after the worker's probe.
    enum class Then
    {
        Row,      // the report is there: the row is written from it
        Tools,    // the worker cannot read it: ffmpeg probes it as before
        Unusable, // it crashed, hung or swelled the worker: "Cannot get media information."
        Stopped,  // the run was stopped
    };
    // What became of a strip.
    enum class Strip
    {
        NotAsked,
        Present, // the set was whole already
        Made,    // every thumbnail written
        Failed,  // no video, or some thumbnails missing: the placeholders fill in
        Tools,   // the worker cannot read it: Thumbforge cuts it as before
        Stopped,
    };

    struct ProbeAnswer
    {
        Then then = Then::Stopped;
        bool timedOut = false;
        wxString report; // ffmpeg's input report, for VideoInfoProcess::ApplyReport
        Strip strip = Strip::NotAsked;
        wxString why;    // what went wrong, for the status
        wxString id;     // the file's content id, when a strip was asked for (see Probe)
    };
    struct StripAnswer
    {
        Strip strip = Strip::Stopped;
        wxString why;
    };

    // What a strip needs besides the movie.
    struct StripJob
    {
        wxString styleFolder;
        wxString id; // for Probe: empty, the file's own content id is taken
        int count = 0;
        int width = 0;
        int height = 0;
    };

    // How each answer of the worker is taken.
    static ProbeAnswer TakeProbe(const mediaworker::ProbeResult& result, int count);
    static StripAnswer TakeStrip(const mediaworker::StripResult& result, int count);

    // When answers wait, `arrived` is called on the owner's thread (by its
    // CallAfter: the owner must outlive this road); it calls Deliver.
    WorkerRoad(wxEvtHandler& owner, const wxString& program, int slots, std::function<void()> arrived);
    // Ends every worker; answers not yet delivered are dropped with the owner's queue.
    ~WorkerRoad();
    WorkerRoad(const WorkerRoad&) = delete;
    WorkerRoad& operator=(const WorkerRoad&) = delete;

    // Probes path (and cuts its strip when strip is given and its set is not
    // whole). With a strip whose id is empty, the file's content id is read
    // beside the worker (answer.id) and names the strip; a file too short
    // for one gets no strip. done runs in Deliver.
    void Probe(const wxString& path, long limitMs, const StripJob* strip, long stripLimitMs,
               std::function<void(const ProbeAnswer&)> done);
    // Cuts the strip of path; duration in whole seconds, -1 unknown.
    void Cut(const wxString& path, long duration, const StripJob& strip, long limitMs,
             std::function<void(const StripAnswer&)> done);
    // Hands every answer in to its done, in the order they came. The number
    // handed in.
    size_t Deliver();
    // How many requests each worker may have waiting besides the one it
    // works on, for the owner to keep it busy between two collections.
    static constexpr size_t kWaitingPerWorker = 7;

    // Every request running or waiting ends as Stopped, soon.
    void Stop();
    // A road kept for another run: what is asked from now on runs again
    // after a Stop.
    void Resume();
    // Starts the workers now rather than at their first file.
    void Warm();
    // Whether this road serves a run with that worker and that many jobs.
    bool Serves(const wxString& program, int slots) const;
    // Requests handed over and not yet answered.
    size_t Running() const { return m_state->running; }
    // A worker could not be started: the tools take over for the rest of the run.
    bool Broken() const { return m_state->broken; }
    std::vector<long> Pids() const;

private:
    struct State
    {
        // Touched on the owner's thread only.
        size_t running = 0;
        bool broken = false;
        // Shared with the slots' threads, under mutex.
        std::mutex mutex;
        std::vector<std::function<void()>> inbox; // answers not yet delivered
        size_t unanswered = 0; // requests the workers have not answered yet
        bool called = false;   // `arrived` is on its way
    };
    // On a slot's thread: the answer waits in the inbox; the owner is called
    // when the workers are about to run dry.
    static void Answered(wxEvtHandler* owner, const std::shared_ptr<State>& state, size_t slots,
                         const std::function<void()>& arrived, std::function<void()> answer);

    wxEvtHandler& m_owner;
    wxString m_program;
    int m_asked = 1; // the slots asked for
    size_t m_slots = 1;
    std::function<void()> m_arrived;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::unique_ptr<mediaworker::WorkerPool> m_pool;
};
