#include "Thumbforge.h"

#include "DataFolder.h"
#include "Exec.h"
#include "FilePath.h"
#include "TextFile.h"
#include "Tools.h"
#include "Util.h"

#include <wx/cmdline.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/dynlib.h>
#include <wx/log.h>
#include <wx/regex.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Thumbforge
{
const char* const InfoFileName = "_info.Reelshelf.utf8.txt";
const char* const TempVariable = "THUMBFORGE_TEMP";
const long MaxCount = 999;
const long MaxSide = 8192;

Tools Tools::Find()
{
    Tools tools;
    const wxString own = ExecutableFolder();
    const wxString ffmpeg = FindTool("ffmpeg", own);
    const wxString mplayer = FindTool("mplayer", own);
    // A tool found nowhere keeps its bare name: the run then fails to start and
    // leaves the thumbnails missing, which the GUI program fills in.
    if (!ffmpeg.empty())
        tools.ffmpeg = ffmpeg;
    if (!mplayer.empty())
        tools.mplayer = mplayer;
    return tools;
}

void StdoutLine(const wxString& line)
{
    const wxScopedCharBuffer utf8 = line.utf8_str();
    std::fwrite(utf8.data(), 1, utf8.length(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

wxArrayString ArgsFromNarrow(int argc, char** argv)
{
    wxArrayString args;
    for (int i = 0; i < argc; ++i)
        args.Add(argv[i] ? DecodeUtf8Lenient(argv[i], std::strlen(argv[i])) : wxString());
    return args;
}

ParseResult ParseCommandLine(const wxArrayString& args, Settings& settings)
{
    static const wxCmdLineEntryDesc table[] = {
        {wxCMD_LINE_SWITCH, "h", "help", "show this help message", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
        {wxCMD_LINE_OPTION, "d", "duration", "input movie duration(sec)", wxCMD_LINE_VAL_NUMBER, 0},
        {wxCMD_LINE_OPTION, "a", "appname", "application name", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_OPTION, "o", "output", "output dir", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_OPTION, "i", "id", "output image id", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_OPTION, "s", "size", "output image size (WxH)", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_OPTION, "c", "counts", "output image counts", wxCMD_LINE_VAL_NUMBER, 0},
        {wxCMD_LINE_OPTION, "m", "method", "snapshot method number", wxCMD_LINE_VAL_NUMBER, 0},
        {wxCMD_LINE_SWITCH, "y", "yes", "overwrite exist output file", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };

    std::vector<wxWCharBuffer> keep;
    std::vector<wxChar*> argv;
    for (const wxString& a : args)
    {
        keep.push_back(a.wc_str());
        argv.push_back(keep.back().data());
    }
    argv.push_back(nullptr);

    wxCmdLineParser parser(table);
    parser.SetCmdLine(static_cast<int>(args.size()), argv.data());
    const int rc = parser.Parse(true);
    if (rc == -1)
        return ParseResult::Help;
    if (rc != 0)
        return ParseResult::Error;

    settings.input = parser.GetParam(0);
    parser.Found("d", &settings.duration);
    parser.Found("a", &settings.appName);
    parser.Found("o", &settings.outputDir);
    parser.Found("i", &settings.imageId);
    parser.Found("s", &settings.size);
    parser.Found("c", &settings.count);
    parser.Found("m", &settings.method);
    settings.overwrite = parser.Found("y");
    return ParseResult::Ok;
}

wxString CreateID(const wxString& path, unsigned char* bytes, size_t n, wxULongLong* size)
{
    if (!wxFileName::FileExists(path))
        return wxString();
    wxFile in(path, wxFile::read);
    if (!in.IsOpened())
        return wxString();
    const wxFileOffset length = in.Length();
    const wxULongLong fileSize(length < 0 ? 0 : static_cast<wxULongLong_t>(length));
    if (size)
        *size = fileSize;
    const wxULongLong_t step = fileSize.GetValue() / 17;
    if (step == 0)
        return wxString();
    // Only the low 32 bits of the step are used for the seeks.
    const wxFileOffset s = static_cast<wxFileOffset>(static_cast<wxUint32>(step));

    wxString id;
    for (size_t i = 0; i < 16; ++i)
    {
        unsigned char byte = 0;
        if (in.Seek(s, wxFromCurrent) == wxInvalidOffset || in.Read(&byte, 1) != 1)
            byte = 0;
        if (bytes && i < n)
            bytes[i] = byte;
        id += wxString::Format("%02x", byte);
    }
    return id;
}

wxString ThumbnailPath(const wxString& outputDir, const wxString& id, long n)
{
    return ThumbSetFile(outputDir, id, n);
}

long DurationFromReport(const wxString& report)
{
    wxRegEx re("(Duration:) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9])", wxRE_EXTENDED);
    if (!re.IsValid() || !re.Matches(report))
        return 0;
    long h = 0, m = 0, s = 0;
    re.GetMatch(report, 2).ToLong(&h, 10);
    re.GetMatch(report, 3).ToLong(&m, 10);
    re.GetMatch(report, 4).ToLong(&s, 10);
    return h * 3600 + m * 60 + s;
}

namespace
{
// Paths handed to the tools are absolute, so a name such as "-" or
// "concat:x" can never be read as a pipe, protocol or option.
wxString ToolPath(const wxString& path)
{
    if (path.empty())
        return path;
    wxFileName fn(path);
    fn.MakeAbsolute();
    return fn.GetFullPath();
}

wxString StripTrailingSeparator(const wxString& folder)
{
    wxString f = folder;
    while (f.length() > 1 && f.Last() == FilePath::Separator())
        f.RemoveLast();
    return f;
}

void RemoveIfThere(const wxString& path)
{
    if (wxFileName::FileExists(path))
        wxRemoveFile(path);
}

wxString ArrayToText(const wxArrayString& lines)
{
    wxString text;
    for (const wxString& l : lines)
    {
        text += l;
        text += '\n';
    }
    return text;
}
}

wxArrayString FFmpegArgv(const wxString& ffmpeg, const wxString& input, const wxString& size, long count, long seek,
                         const wxString& output, ConversionMode mode, double interval)
{
    wxArrayString argv;
    argv.Add(ffmpeg);
    // Nobody answers ffmpeg's questions: never read standard input, and
    // overwrite a single output file instead of asking.
    argv.Add("-nostdin");
    if (!output.empty())
        argv.Add("-y");
    if (seek > 0)
    {
        argv.Add("-ss");
        argv.Add(wxString::Format("%ld", seek));
    }
    argv.Add("-i");
    argv.Add(input);
    if (!output.empty())
    {
        if (mode == ModeSequence)
        {
            argv.Add("-vframes");
            argv.Add(wxString::Format("%ld", count + 2));
            argv.Add("-f");
            argv.Add("image2");
            argv.Add("-r");
            // Always a dot, whatever the locale.
            argv.Add(wxString::FromCDouble(1.0 / interval, 6));
        }
        else
        {
            argv.Add("-vframes");
            argv.Add("1");
            argv.Add("-f");
            argv.Add("image2");
            argv.Add("-r");
            argv.Add("1");
        }
        if (!size.empty())
        {
            argv.Add("-s");
            argv.Add(size);
        }
        argv.Add(output);
    }
    return argv;
}

long ExecFFmpeg(const Tools& tools, const wxString& input, const wxString& size, long count, long seek,
                const wxString& output, ConversionMode mode, double interval, wxString* display)
{
    const wxArrayString argv = FFmpegArgv(tools.ffmpeg, input, size, count, seek, output, mode, interval);
    if (display)
        *display = ArgvDisplayString(argv);
    std::string report;
    RunTool(argv, nullptr, output.empty() ? &report : nullptr);
    if (!output.empty())
        return 0;
    // Without an output file ffmpeg ends with status 1, but its report is complete.
    wxArrayString lines;
    DecodeOutputLines(report, lines);
    return DurationFromReport(ArrayToText(lines));
}

wxString PlayerVideoOut(const wxString& folder)
{
    // mplayer splits -vo at commas first (a backslash keeps one), then reads
    // the sub-options, where a quoted value may hold blanks and colons. A
    // value holding a double quote needs the length-prefixed form %N%value,
    // N counted in bytes after the comma escapes are undone.
    wxString escaped = folder;
    escaped.Replace(",", "\\,");
    wxString value;
    if (folder.find('"') == wxString::npos)
        value = '"' + escaped + '"';
    else
        value = wxString::Format("%%%zu%%", folder.utf8_str().length()) + escaped;
    return "jpeg:quality=75:outdir=" + value;
}

long PlayerStart(long i, double interval)
{
    if (i == 0)
        return interval > 4.0 ? 4 : 0;
    return static_cast<long>(i * interval);
}

wxArrayString PlayerArgv(const wxString& mplayer, const wxString& input, const wxString& size, long count,
                         long method, double interval, const wxString& tempDir)
{
    wxArrayString argv;
    argv.Add(mplayer);
    argv.Add("-endpos");
    argv.Add(method == 1 ? "36" : "12");
    argv.Add("-vo");
    argv.Add(PlayerVideoOut(StripTrailingSeparator(tempDir)));
    for (const char* a : {"-vf", "framestep=I", "-frames", "1", "-ao", "null"})
        argv.Add(a);
    wxString scale = size;
    scale.Replace("x", ":");
    // A comma would start another filter in mplayer's list.
    scale.Replace(",", "\\,");
    argv.Add("-vf");
    argv.Add("scale=" + scale);
    for (long i = 0; i < count; ++i)
    {
        argv.Add(input);
        argv.Add("-ss");
        argv.Add(wxString::Format("%ld", PlayerStart(i, interval)));
    }
    return argv;
}

namespace
{
wxString g_imageModuleFolder;

using BmpToJpegFn = int (*)(const wchar_t*, const wchar_t*, int);

// The conversion module, loaded on first use and kept for the run.
BmpToJpegFn ImageConverter()
{
    static bool tried = false;
    static BmpToJpegFn convert = nullptr;
    if (tried)
        return convert;
    tried = true;
    for (const wxString& folder : {ExecutableFolder(), g_imageModuleFolder})
    {
        if (folder.empty())
            continue;
        const wxString path = FilePath::Combine(folder, ImageModuleName);
        if (!wxFileName::FileExists(path))
            continue;
        wxLogNull quiet;
        wxDynamicLibrary lib(path, wxDL_NOW | wxDL_QUIET);
        if (!lib.IsLoaded())
            continue;
        convert = reinterpret_cast<BmpToJpegFn>(lib.GetSymbol("ThumbforgeBmpToJpeg"));
        // Never unloaded: it brings the toolkit's libraries with it.
        lib.Detach();
        if (convert)
            break;
    }
    return convert;
}
}

const char* const ImageModuleName = "thumbforge_image.so";

void SetImageModuleFolder(const wxString& folder)
{
    g_imageModuleFolder = folder;
}

bool BMP2JPEG(const wxString& bmpPath, const wxString& jpgPath)
{
    if (!wxFileName::FileExists(bmpPath))
        return false;
    const BmpToJpegFn convert = ImageConverter();
    if (!convert)
        return false;
    return convert(bmpPath.wc_str(), jpgPath.wc_str(), 75) != 0;
}

bool DecodeJpegGrey(const wxString& path, GreyFrame& frame)
{
    return ::DecodeJpegGrey(path, 64, frame);
}

int LumaSpread(const GreyFrame& frame)
{
    if (frame.pixels.empty())
        return 0;
    size_t histogram[256] = {};
    for (unsigned char p : frame.pixels)
        ++histogram[p];
    const size_t total = frame.pixels.size();
    const size_t low = total * 5 / 100, high = total * 95 / 100;
    size_t seen = 0;
    int p5 = -1, p95 = 255;
    for (int v = 0; v < 256; ++v)
    {
        seen += histogram[v];
        if (p5 < 0 && seen > low)
            p5 = v;
        if (seen > high)
        {
            p95 = v;
            break;
        }
    }
    return p95 - std::max(p5, 0);
}

bool IsNearlyUniform(const GreyFrame& frame)
{
    // A dark or misty scene still spreads over a few dozen levels; black,
    // white or a plain colour (a logo in a corner included) spreads over a few.
    return LumaSpread(frame) < 16;
}

bool SameFrame(const GreyFrame& a, const GreyFrame& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.empty())
        return false;
    unsigned long long sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += static_cast<unsigned long long>(std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return static_cast<double>(sum) / static_cast<double>(a.pixels.size()) < 1.0;
}

namespace
{
wxString ErrnoText(int err)
{
    return wxString::FromUTF8(std::strerror(err));
}

// Writes all of bytes to path (created or emptied); false with errno's text on any failure.
bool WriteWhole(const wxString& path, const std::vector<char>& bytes, wxString* failure)
{
    const int fd = ::open(path.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        *failure = ErrnoText(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            *failure = ErrnoText(n < 0 ? errno : ENOSPC);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0)
    {
        *failure = ErrnoText(errno);
        return false;
    }
    return true;
}
}

bool PlaceThumbnail(const wxString& jpg, const wxString& thumbnail, wxString* failure)
{
    const wxString part = thumbnail + ".part";
    wxString why;
    bool ok = false;
    // Within one file system the frame is simply renamed; across file systems
    // (a data folder on another disk) its bytes are copied.
    if (::rename(jpg.fn_str(), part.fn_str()) == 0)
        ok = true;
    else if (errno == EXDEV)
    {
        wxFile in(jpg, wxFile::read);
        const wxFileOffset length = in.IsOpened() ? in.Length() : -1;
        std::vector<char> bytes(length > 0 ? static_cast<size_t>(length) : 0);
        if (length > 0 && in.Read(bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
            ok = WriteWhole(part, bytes, &why);
        else
            why = "cannot read the frame";
    }
    else
        why = ErrnoText(errno);
    if (ok && ::rename(part.fn_str(), thumbnail.fn_str()) != 0)
    {
        why = ErrnoText(errno);
        ok = false;
    }
    if (!ok)
    {
        ::unlink(part.fn_str());
        if (failure)
            *failure = "cannot write " + thumbnail + ": " + why;
    }
    RemoveIfThere(jpg);
    return ok;
}

double SequenceMoment(long n, double interval)
{
    return (static_cast<double>(n) - 0.1) * interval;
}

const double SeekLead = 1.5;

wxArrayString SeekArgv(const wxString& ffmpeg, const wxString& input, const wxString& size,
                       const std::vector<double>& moments, const wxArrayString& outputs)
{
    wxArrayString argv;
    argv.Add(ffmpeg);
    argv.Add("-nostdin");
    argv.Add("-y");
    std::vector<double> drop;
    for (double t : moments)
    {
        const double start = std::max(0.0, t - SeekLead);
        if (start > 0)
        {
            argv.Add("-ss");
            argv.Add(wxString::FromCDouble(start, 3));
        }
        argv.Add("-i");
        argv.Add(input);
        drop.push_back(t - start);
    }
    for (size_t k = 0; k < moments.size() && k < outputs.size(); ++k)
    {
        argv.Add("-map");
        argv.Add(wxString::Format("%zu:v:0", k));
        if (drop[k] > 0)
        {
            // Frames before the moment are decoded and dropped.
            argv.Add("-ss");
            argv.Add(wxString::FromCDouble(drop[k], 3));
        }
        argv.Add("-frames:v");
        argv.Add("1");
        if (!size.empty())
        {
            argv.Add("-s");
            argv.Add(size);
        }
        argv.Add("-f");
        argv.Add("image2");
        argv.Add(outputs[k]);
    }
    return argv;
}

namespace
{
// The tool running now, for the signal handler.
volatile sig_atomic_t g_tool = 0;

// A signal that ends Thumbforge ends its tool first, then Thumbforge as
// that signal would have (the caller sees the real cause).
void EndWithTool(int sig)
{
    const pid_t tool = static_cast<pid_t>(g_tool);
    if (tool > 0)
        ::kill(tool, SIGKILL);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Keeps the first bytes of a tool's report and drains the rest.
void ReadReport(int fd, std::string& report)
{
    const size_t keep = 1024 * 1024;
    char buffer[16384];
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (report.size() < keep)
            report.append(buffer, std::min(static_cast<size_t>(n), keep - report.size()));
    }
}
}

void EndToolsWithThisProcess()
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    {
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = EndWithTool;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
}

long RunTool(const wxArrayString& argv, wxString* failure, std::string* errors)
{
    if (argv.empty())
        return -1;
    const NarrowArgv args(argv);
    // The exec failure comes back through a pipe that a successful exec closes.
    int started[2] = {-1, -1}, report[2] = {-1, -1};
    if (::pipe2(started, O_CLOEXEC) != 0 || (errors && ::pipe2(report, O_CLOEXEC) != 0))
    {
        const int err = errno;
        for (int fd : {started[0], started[1], report[0], report[1]})
            if (fd >= 0)
                ::close(fd);
        if (failure)
            *failure = "cannot start " + argv[0] + ": " + ErrnoText(err);
        return -1;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Killed by the kernel when Thumbforge dies, even by SIGKILL; gone
        // at once if it died before this could be asked for.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(errors ? report[1] : null, 2);
        ::execvp(args.Data()[0], const_cast<char* const*>(args.Data()));
        const int err = errno;
        ssize_t ignored = ::write(started[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(started[1]);
    if (errors)
        ::close(report[1]);
    if (pid < 0)
    {
        ::close(started[0]);
        if (errors)
            ::close(report[0]);
        if (failure)
            *failure = "cannot start " + argv[0] + ": " + ErrnoText(forkError);
        return -1;
    }
    g_tool = pid;
    int execError = 0;
    ssize_t n;
    while ((n = ::read(started[0], &execError, sizeof execError)) < 0 && errno == EINTR)
    {
    }
    ::close(started[0]);
    if (errors)
    {
        if (n == 0)
            ReadReport(report[0], *errors);
        ::close(report[0]);
    }
    // Waited for without reaping first: until it is reaped its pid cannot
    // pass to another process that the signal handler would then kill.
    siginfo_t ended = {};
    while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR)
    {
    }
    g_tool = 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (n > 0)
    {
        if (failure)
            *failure = "cannot start " + argv[0] + ": " + ErrnoText(execError);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IdIsPlainName(const wxString& id)
{
    return id.find('/') == wxString::npos && id.find("..") == wxString::npos;
}

namespace
{
// A whole number from 1 to max, written plainly (no sign, no leading zero).
bool PlainNumberUpTo(const wxString& text, long max)
{
    if (text.empty() || text.length() > 9 || text[0] == '0')
        return false;
    for (wxUniChar c : text)
        if (c < '0' || c > '9')
            return false;
    long v = 0;
    return text.ToLong(&v) && v >= 1 && v <= max;
}
}

wxString SettingsProblem(const Settings& settings)
{
    if (!IdIsPlainName(settings.imageId))
        return "the image id must be a plain name, without '/' or '..': " + settings.imageId;
    if (settings.count < 1 || settings.count > MaxCount)
        return wxString::Format("the image count must be from 1 to %ld: %ld", MaxCount, settings.count);
    if (!settings.size.empty())
    {
        const wxString w = settings.size.BeforeFirst('x'), h = settings.size.AfterFirst('x');
        if (!settings.size.Contains("x") || !PlainNumberUpTo(w, MaxSide) || !PlainNumberUpTo(h, MaxSide))
            return wxString::Format("the image size must be WxH, each from 1 to %ld pixels: ", MaxSide) +
                   settings.size;
    }
    if (settings.duration < -1)
        return wxString::Format("the duration must be whole seconds, or -1 to have it probed: %ld",
                                settings.duration);
    return wxString();
}

wxString InputProblem(const wxString& path)
{
    const wxCharBuffer fn = path.fn_str();
    struct stat st;
    if (!fn.data() || path.empty())
        return "no movie named";
    // stat follows the links: what counts is what the tools would open.
    if (::stat(fn.data(), &st) != 0)
        return "cannot read the movie " + path + ": " + ErrnoText(errno);
    if (!S_ISREG(st.st_mode))
        return "the movie is not a regular file: " + path;
    if (::access(fn.data(), R_OK) != 0)
        return "cannot read the movie " + path + ": " + ErrnoText(errno);
    return wxString();
}

namespace
{
// One job's frames on their way to the thumbnails. Every intermediate file it
// names is removed when it ends.
class Job
{
public:
    Job(const Tools& tools, const wxString& input, const wxString& size, const wxString& tempDir,
        const wxString& outputDir, const wxString& id)
        : m_tools(tools), m_input(ToolPath(input)), m_size(size), m_temp(tempDir), m_outputDir(outputDir), m_id(id)
    {
    }

    ~Job()
    {
        for (const wxString& f : m_intermediates)
            RemoveIfThere(f);
    }

    // A temporary file of this job, cleared before a tool writes it.
    wxString Temp(const wxString& name)
    {
        const wxString path = m_temp + name;
        RemoveIfThere(path);
        m_intermediates.push_back(path);
        return path;
    }

    // Runs a tool; false when it could not be started (noted as a failure).
    bool Tool(const wxArrayString& argv)
    {
        wxString failure;
        if (RunTool(argv, &failure) == -1 && !failure.empty())
        {
            m_outcome.failures.Add(failure);
            return false;
        }
        return true;
    }

    // A BMP frame converted to a JPEG beside it; empty when there is none.
    wxString Jpeg(const wxString& bmp)
    {
        const wxString jpg = bmp.BeforeLast('.') + ".jpg";
        m_intermediates.push_back(jpg);
        if (!BMP2JPEG(bmp, jpg))
            return wxString();
        RemoveIfThere(bmp);
        return jpg;
    }

    // One frame per moment with ffmpeg's accurate input seek, a few inputs a
    // run. The JPEG of each (empty where none came out).
    std::vector<wxString> CutAt(const std::vector<double>& moments, const wxString& prefix)
    {
        const size_t batch = 8; // bounds the command line and the decoders open at once
        std::vector<wxString> jpegs(moments.size());
        for (size_t first = 0; first < moments.size(); first += batch)
        {
            std::vector<double> part;
            wxArrayString bmps;
            for (size_t k = first; k < moments.size() && k < first + batch; ++k)
            {
                part.push_back(moments[k]);
                bmps.Add(Temp(wxString::Format("%s%04zu.bmp", prefix, k + 1)));
            }
            if (!Tool(SeekArgv(m_tools.ffmpeg, m_input, m_size, part, bmps)))
                break;
            for (size_t k = 0; k < bmps.size(); ++k)
                jpegs[first + k] = Jpeg(bmps[k]);
        }
        return jpegs;
    }

    // For a nearly uniform frame at moment t: the first frame that is not,
    // sampled twice a second up to a few seconds on, never at or past limit.
    bool LookForward(long n, double t, double limit, wxString& jpg, GreyFrame& grey)
    {
        const double from = t + 0.5;
        const double until = std::min(t + 6.0, limit);
        if (until <= from)
            return false;
        const long frames = static_cast<long>(std::ceil((until - from) * 2.0));
        wxArrayString names;
        // Named per thumbnail: a frame chosen here waits for the others.
        for (long k = 1; k <= frames; ++k)
            names.Add(Temp(wxString::Format("look%04ld_%02ld.bmp", n, k)));
        wxString pattern = m_temp;
        pattern.Replace("%", "%%");
        pattern += wxString::Format("look%04ld_%%02d.bmp", n);
        const double start = std::max(0.0, from - SeekLead);
        wxArrayString argv;
        argv.Add(m_tools.ffmpeg);
        argv.Add("-nostdin");
        argv.Add("-y");
        if (start > 0)
        {
            argv.Add("-ss");
            argv.Add(wxString::FromCDouble(start, 3));
        }
        argv.Add("-i");
        argv.Add(m_input);
        for (const wxString& a : {wxString("-map"), wxString("0:v:0"), wxString("-vf"), wxString("fps=2"),
                                  wxString("-ss"), wxString::FromCDouble(from - start, 3), wxString("-frames:v"),
                                  wxString::Format("%ld", frames)})
            argv.Add(a);
        if (!m_size.empty())
        {
            argv.Add("-s");
            argv.Add(m_size);
        }
        argv.Add("-f");
        argv.Add("image2");
        argv.Add(pattern);
        if (!Tool(argv))
            return false;
        for (const wxString& bmp : names)
        {
            const wxString candidate = Jpeg(bmp);
            GreyFrame g;
            if (!candidate.empty() && DecodeJpegGrey(candidate, g) && !IsNearlyUniform(g))
            {
                jpg = candidate;
                grey = g;
                return true;
            }
        }
        return false;
    }

    // Where seeking gave nothing (a stream it cannot seek in), the frame
    // sequence decodes the movie from the start and fills the gaps with the
    // frames at its own moments.
    void Sequence(std::vector<wxString>& jpegs, std::vector<GreyFrame>& greys, double interval)
    {
        if (!m_outcome.failures.empty() || std::count(jpegs.begin(), jpegs.end(), wxString()) == 0)
            return;
        const long count = static_cast<long>(jpegs.size());
        for (long k = 1; k <= count + 2; ++k)
        {
            Temp(wxString::Format("thumb%02ld.bmp", k));
            Temp(wxString::Format("thumb%02ld.jpg", k));
        }
        wxString pattern = m_temp;
        pattern.Replace("%", "%%");
        pattern += "thumb%02d.bmp";
        if (!Tool(FFmpegArgv(m_tools.ffmpeg, m_input, m_size, count, 0, pattern, ModeSequence, interval)))
            return;
        // The first two frames of the sequence are never used.
        for (long n = 1; n <= count; ++n)
            if (jpegs[n - 1].empty())
            {
                jpegs[n - 1] = Jpeg(m_temp + wxString::Format("thumb%02ld.bmp", n + 2));
                if (!jpegs[n - 1].empty() && !DecodeJpegGrey(jpegs[n - 1], greys[n - 1]))
                    jpegs[n - 1].clear();
            }
    }

    // Replaces each nearly uniform frame, then puts every frame in place.
    void Finish(std::vector<wxString>& jpegs, std::vector<GreyFrame>& greys, const std::vector<double>& moments,
                double end)
    {
        for (size_t k = 0; k < jpegs.size(); ++k)
        {
            if (jpegs[k].empty() || !IsNearlyUniform(greys[k]))
                continue;
            const double limit = k + 1 < moments.size() ? moments[k + 1] : end;
            LookForward(static_cast<long>(k + 1), moments[k], limit, jpegs[k], greys[k]);
        }
        for (size_t k = 0; k < jpegs.size(); ++k)
            if (!jpegs[k].empty())
                Place(jpegs[k], static_cast<long>(k + 1));
    }

    void Place(const wxString& jpg, long n)
    {
        wxString failure;
        if (PlaceThumbnail(jpg, ThumbnailPath(m_outputDir, m_id, n), &failure))
            ++m_outcome.placed;
        else
            m_outcome.failures.Add(failure);
    }

    const Tools& m_tools;
    const wxString m_input, m_size, m_temp, m_outputDir, m_id;
    std::vector<wxString> m_intermediates;
    Outcome m_outcome;
};

// Decodes the frames that exist; a frame that does not decode is dropped.
std::vector<GreyFrame> DecodeAll(std::vector<wxString>& jpegs)
{
    std::vector<GreyFrame> greys(jpegs.size());
    for (size_t k = 0; k < jpegs.size(); ++k)
        if (!jpegs[k].empty() && !DecodeJpegGrey(jpegs[k], greys[k]))
            jpegs[k].clear();
    return greys;
}
}

Outcome CutSingleFrame(const Tools& tools, const wxString& input, const wxString& size, const wxString& tempDir,
                       const wxString& outputDir, const wxString& id)
{
    Job job(tools, input, size, tempDir, outputDir, id);
    const wxString bmp = job.Temp("thumb.bmp");
    job.Temp("thumb.jpg");
    if (job.Tool(FFmpegArgv(tools.ffmpeg, job.m_input, size, 1, 0, bmp, ModeOneFrame, 0.0)))
    {
        const wxString jpg = job.Jpeg(bmp);
        if (!jpg.empty() && IsReadableJpeg(jpg))
            job.Place(jpg, 1);
    }
    return job.m_outcome;
}

Outcome CutBySeeking(const Tools& tools, const wxString& input, const wxString& size, long count, double interval,
                     long duration, const wxString& tempDir, const wxString& outputDir, const wxString& id)
{
    Job job(tools, input, size, tempDir, outputDir, id);
    std::vector<double> moments;
    for (long n = 1; n <= count; ++n)
        moments.push_back(SequenceMoment(n, interval));
    std::vector<wxString> jpegs = job.CutAt(moments, "seek");
    std::vector<GreyFrame> greys = DecodeAll(jpegs);

    job.Sequence(jpegs, greys, interval);
    job.Finish(jpegs, greys, moments, static_cast<double>(duration));
    return job.m_outcome;
}

Outcome CutWithPlayer(const Tools& tools, const wxString& input, const wxString& size, long count, long method,
                      double interval, long duration, const wxString& tempDir, const wxString& outputDir,
                      const wxString& id)
{
    Job job(tools, input, size, tempDir, outputDir, id);
    std::vector<wxString> jpegs(count);
    for (long n = 1; n <= count; ++n)
        jpegs[n - 1] = job.Temp(wxString::Format("%08ld.jpg", n));
    if (!job.Tool(PlayerArgv(tools.mplayer, job.m_input, size, count, method, interval, tempDir)))
        return job.m_outcome; // reported; no fallback for a command that cannot even start

    long written = 0;
    for (wxString& jpg : jpegs)
        if (wxFileName::FileExists(jpg))
            ++written;
        else
            jpg.clear();
    std::vector<GreyFrame> greys = DecodeAll(jpegs);

    // mplayer numbers its frames in the order they come out: once a seek has
    // failed, the later numbers no longer say which moment a frame shows, so
    // a short set is cut again as a whole. Otherwise only the frames that did
    // not decode, and those where the keyframe snap landed on the keyframe of
    // the thumbnail before.
    std::vector<double> moments;
    for (long i = 0; i < count; ++i)
        moments.push_back(static_cast<double>(PlayerStart(i, interval)));
    std::vector<size_t> again;
    for (size_t k = 0; k < jpegs.size(); ++k)
    {
        const bool repeat = k > 0 && !jpegs[k].empty() && !jpegs[k - 1].empty() && SameFrame(greys[k], greys[k - 1]);
        if (written < count || jpegs[k].empty() || repeat)
            again.push_back(k);
    }
    if (!again.empty())
    {
        std::vector<double> at;
        for (size_t k : again)
            at.push_back(moments[k]);
        std::vector<wxString> cut = job.CutAt(at, "seek");
        for (size_t i = 0; i < again.size(); ++i)
        {
            GreyFrame g;
            if (cut[i].empty() || !DecodeJpegGrey(cut[i], g))
                continue;
            RemoveIfThere(jpegs[again[i]]);
            jpegs[again[i]] = cut[i];
            greys[again[i]] = g;
        }
        job.Sequence(jpegs, greys, interval);
    }
    job.Finish(jpegs, greys, moments, static_cast<double>(duration));
    return job.m_outcome;
}

namespace
{
// A failure of the job, on standard error: standard output keeps its report lines.
void Complain(const wxString& message)
{
    const wxString line = "Thumbforge: " + message + "\n";
    const wxScopedCharBuffer utf8 = line.utf8_str();
    std::fwrite(utf8.data(), 1, utf8.length(), stderr);
    std::fflush(stderr);
}

// The extension of the file name in lower case: the text after its last dot.
wxString LowerExtension(const wxString& path)
{
    const size_t sep = path.find_last_of(FilePath::Separator());
    const wxString name = sep == wxString::npos ? path : path.substr(sep + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == wxString::npos)
        return wxString();
    return AsciiLower(name.substr(dot + 1));
}
}

int Run(const wxArrayString& args, const LineSink& out)
{
    Settings s;
    switch (ParseCommandLine(args, s))
    {
    case ParseResult::Help:
        wxLogMessage("Help was given, terminating.");
        return -1;
    case ParseResult::Error:
        wxLogMessage("Syntax error detected, aborting.");
        return -1;
    case ParseResult::Ok:
        break;
    }
    const wxString problem = SettingsProblem(s);
    if (!problem.empty())
    {
        Complain(problem);
        return -1;
    }
    const wxString commandInput = s.input;
    const wxString commandOutputDir = s.outputDir;

    // The hand-off file carries both paths exactly; it counts only when whole,
    // and only when the caller names its folder. Reelshelf gives each job a
    // temporary folder of its own; a run without one uses the data folder's.
    wxString tempDir;
    const bool handedOver = wxGetEnv(TempVariable, &tempDir) && !tempDir.empty();
    if (handedOver)
    {
        tempDir = AddSep(tempDir);
        const wxString infoFile = tempDir + InfoFileName;
        wxArrayString lines;
        if (wxFileName::FileExists(infoFile) && ReadTextFileLines(infoFile, lines) && lines.size() == 2)
        {
            s.outputDir = lines[0];
            s.input = lines[1];
        }
    }
    const wxString inputProblem = InputProblem(s.input);
    if (!inputProblem.empty())
    {
        Complain(inputProblem);
        return -1;
    }

    // The same data folder as Reelshelf; its temp folder is Reelshelf's to make.
    DataFolder::Set(DataFolder::Resolve());
    DataFolder::MakePrivate(DataFolder::Get());
    if (!handedOver)
        tempDir = TempDir();

    const Tools tools = Tools::Find();
    if (s.duration == -1)
        s.duration = ExecFFmpeg(tools, ToolPath(s.input), wxString(), 1, 0, wxString(), ModeSequence, 1.0);
    if (s.duration == 0)
        s.count = 1;
    if (s.imageId.empty())
        s.imageId = CreateID(s.input);

    out("app name: " + s.appName);
    out("Input files: " + commandInput);
    out(wxString::Format("input movie duration(sec):\t%ld", s.duration));
    out("output dir:\t" + commandOutputDir);
    out("output image id:\t" + s.imageId);
    out("output image size (WxH):\t" + s.size);
    out(wxString::Format("output image counts:\t%ld", s.count));
    out(wxString::Format("snapshot method:\t%ld", s.method));
    out(wxString("overwrite exist file:\t") + (s.overwrite ? "yes" : "no"));

    const double interval = static_cast<double>(s.duration) / static_cast<double>(s.count);
    const bool frameMode = s.duration != 0;

    const wxString ext = LowerExtension(s.input);
    if (ext == "m2ts" || ext == "mts")
        s.method = 10;

    // The job queue's own rule: a set with any thumbnail missing or broken
    // (a full disk, a crash) is cut again as a whole.
    const wxString target = ThumbnailPath(s.outputDir, s.imageId, s.count);
    if (ThumbSetIsWhole(s.outputDir, s.imageId, s.count))
    {
        out(target + " is already exist.");
        return 0;
    }
    // Reelshelf makes the folder before the job; without it nothing can be kept.
    if (!wxDirExists(s.outputDir) || ::access(s.outputDir.fn_str(), W_OK | X_OK) != 0)
    {
        const int err = wxDirExists(s.outputDir) ? errno : ENOENT;
        Complain("cannot write to the output folder " + s.outputDir + ": " + wxString::FromUTF8(std::strerror(err)));
        return 1;
    }
    Outcome outcome;
    if (!frameMode)
        outcome = CutSingleFrame(tools, s.input, s.size, tempDir, s.outputDir, s.imageId);
    else if (s.method <= 9)
        outcome = CutWithPlayer(tools, s.input, s.size, s.count, s.method, interval, s.duration, tempDir,
                                s.outputDir, s.imageId);
    else
        outcome = CutBySeeking(tools, s.input, s.size, s.count, interval, s.duration, tempDir, s.outputDir,
                               s.imageId);
    for (const wxString& failure : outcome.failures)
        Complain(failure);
    return outcome.failures.empty() ? 0 : 1;
}
}
