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

#include <cstdio>
#include <cstring>
#include <vector>

namespace Thumbforge
{
const char* const InfoFileName = "_info.Reelshelf.utf8.txt";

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
    // The folder and id are appended, never used as a format.
    return AddSep(outputDir) + id + wxString::Format("_%02ld.jpg", n);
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
    wxArrayString out, err;
    ExecArgv(argv, &out, &err);
    if (!output.empty())
        return 0;
    // Without an output file ffmpeg ends with status 1, but its report is complete.
    return DurationFromReport(ArrayToText(err));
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

namespace
{
// Converts one BMP frame and moves it to its thumbnail; quiet when the frame is missing.
void FrameToThumbnail(const wxString& bmp, const wxString& jpg, const wxString& thumbnail)
{
    if (BMP2JPEG(bmp, jpg))
    {
        wxRemoveFile(bmp);
        wxRenameFile(jpg, thumbnail, true);
    }
}
}

wxString CutSingleFrame(const Tools& tools, const wxString& input, const wxString& size, const wxString& tempDir,
                        const wxString& outputDir, const wxString& id)
{
    const wxString bmp = tempDir + "thumb.bmp";
    const wxString jpg = tempDir + "thumb.jpg";
    RemoveIfThere(bmp);
    RemoveIfThere(jpg);
    wxString display;
    ExecFFmpeg(tools, ToolPath(input), size, 1, 0, bmp, ModeOneFrame, 0.0, &display);
    FrameToThumbnail(bmp, jpg, ThumbnailPath(outputDir, id, 1));
    return display;
}

wxString CutFrameSequence(const Tools& tools, const wxString& input, const wxString& size, long count,
                          double interval, const wxString& tempDir, const wxString& outputDir, const wxString& id)
{
    for (long k = 1; k <= count + 2; ++k)
    {
        RemoveIfThere(tempDir + wxString::Format("thumb%02ld.bmp", k));
        RemoveIfThere(tempDir + wxString::Format("thumb%02ld.jpg", k));
    }
    // ffmpeg reads the whole output name as a pattern: a literal % must be doubled.
    wxString pattern = tempDir;
    pattern.Replace("%", "%%");
    pattern += "thumb%02d.bmp";
    wxString display;
    ExecFFmpeg(tools, ToolPath(input), size, count, 0, pattern, ModeSequence, interval, &display);
    // The first two frames of the sequence are never used.
    for (long n = 1; n <= count; ++n)
    {
        const wxString frame = tempDir + wxString::Format("thumb%02ld", n + 2);
        FrameToThumbnail(frame + ".bmp", frame + ".jpg", ThumbnailPath(outputDir, id, n));
    }
    return display;
}

wxString CutWithPlayer(const Tools& tools, const wxString& input, const wxString& size, long count, long method,
                       double interval, const wxString& tempDir, const wxString& outputDir, const wxString& id)
{
    for (long n = 1; n <= count; ++n)
        RemoveIfThere(tempDir + wxString::Format("%08ld.jpg", n));
    const wxArrayString argv = PlayerArgv(tools.mplayer, ToolPath(input), size, count, method, interval, tempDir);
    wxArrayString out, err;
    ExecArgv(argv, &out, &err);
    for (long n = 1; n <= count; ++n)
    {
        const wxString frame = tempDir + wxString::Format("%08ld.jpg", n);
        if (wxFileName::FileExists(frame))
            wxRenameFile(frame, ThumbnailPath(outputDir, id, n), true);
    }
    return ArgvDisplayString(argv);
}

namespace
{
// The extension of the file name in lower case: the text after its last dot.
wxString LowerExtension(const wxString& path)
{
    const size_t sep = path.find_last_of(FilePath::Separator());
    const wxString name = sep == wxString::npos ? path : path.substr(sep + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == wxString::npos)
        return wxString();
    return name.substr(dot + 1).Lower();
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
    const wxString commandInput = s.input;
    const wxString commandOutputDir = s.outputDir;

    // The same data folder as Reelshelf; its temp folder is Reelshelf's to make.
    DataFolder::Set(DataFolder::Resolve());
    if (!wxDirExists(DataFolder::Get()))
        wxFileName::Mkdir(DataFolder::Get(), 0777, wxPATH_MKDIR_FULL);

    const Tools tools = Tools::Find();
    if (s.duration == -1)
        s.duration = ExecFFmpeg(tools, ToolPath(s.input), wxString(), 1, 0, wxString(), ModeSequence, 1.0);
    if (s.duration < 0)
        return -1;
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

    // The hand-off file carries both paths exactly; it counts only when whole.
    // Reelshelf gives each job running beside others a temporary folder of its own.
    wxString tempDir = TempDir();
    if (wxGetEnv("THUMBFORGE_TEMP", &tempDir) && !tempDir.empty())
        tempDir = AddSep(tempDir);
    else
        tempDir = TempDir();
    const wxString infoFile = tempDir + InfoFileName;
    if (wxFileName::FileExists(infoFile))
    {
        wxArrayString lines;
        if (ReadTextFileLines(infoFile, lines) && lines.size() == 2)
        {
            s.outputDir = lines[0];
            s.input = lines[1];
        }
    }

    const wxString ext = LowerExtension(s.input);
    if (ext == "m2ts" || ext == "mts")
        s.method = 10;

    const wxString target = ThumbnailPath(s.outputDir, s.imageId, frameMode ? s.count : 1);
    if (wxFileName::FileExists(target))
    {
        out(target + " is already exist.");
        return 0;
    }
    if (!frameMode)
        CutSingleFrame(tools, s.input, s.size, tempDir, s.outputDir, s.imageId);
    else if (s.method <= 9)
        CutWithPlayer(tools, s.input, s.size, s.count, s.method, interval, tempDir, s.outputDir, s.imageId);
    else
        CutFrameSequence(tools, s.input, s.size, s.count, interval, tempDir, s.outputDir, s.imageId);
    return 0;
}
}
