#include "Exec.h"

#include "Signals.h"

#include <wx/process.h>
#include <wx/stream.h>
#include <wx/strconv.h>
#include <wx/utils.h>

#include <memory>
#include <string>
#include <vector>

wxString DecodeUtf8Lenient(const char* data, size_t len)
{
    if (len == 0)
        return wxString();
    // FromUTF8 gives an empty string for invalid input; as zero length has already returned, empty
    // here means the bytes are not UTF-8.
    wxString s = wxString::FromUTF8(data, len);
    if (s.empty())
        s = wxString(data, wxConvISO8859_1, len);
    return s;
}

void SplitLines(const wxString& text, wxArrayString& lines)
{
    wxString line;
    for (size_t i = 0; i < text.length(); ++i)
    {
        const wxUniChar c = text[i];
        // CR LF counts as one line end, so "a\r\nb" gives two lines, while "a\n\nb" gives three
        // with an empty one between.
        if (c == '\r' || c == '\n')
        {
            lines.Add(line);
            line.clear();
            if (c == '\r' && i + 1 < text.length() && text[i + 1] == '\n')
                ++i;
        }
        else
        {
            line += c;
        }
    }
    if (!line.empty())
        lines.Add(line);
}

namespace
{
std::string ReadAllBytes(wxInputStream* in)
{
    std::string bytes;
    if (!in)
        return bytes;
    char buf[8192];
    while (true)
    {
        in->Read(buf, sizeof buf);
        const size_t n = in->LastRead();
        if (n == 0)
            break;
        bytes.append(buf, n);
    }
    return bytes;
}

void DecodeInto(const std::string& bytes, wxArrayString* lines)
{
    if (!lines)
        return;
    lines->clear();
    // Decode line by line so one bad byte does not turn the whole report into Latin-1.
    size_t start = 0;
    wxString text;
    while (start < bytes.size())
    {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        else
            ++end;
        // Each piece keeps its newline, because SplitLines needs it to find the line ends in the
        // joined text.
        text += DecodeUtf8Lenient(bytes.data() + start, end - start);
        start = end;
    }
    SplitLines(text, *lines);
}
}

void DecodeOutputLines(const std::string& bytes, wxArrayString& lines)
{
    DecodeInto(bytes, &lines);
}

NarrowArgv::NarrowArgv(const wxArrayString& argv)
{
    for (const wxString& a : argv)
    {
        wxCharBuffer bytes = a.fn_str();
        if (!a.empty() && (!bytes.data() || bytes.length() == 0))
            bytes = a.utf8_str(); // not a file name the conversion can carry
        m_words.push_back(bytes);
    }
    // These pointers refer into the buffers held by m_words, so both vectors have to live equally
    // long.
    for (const wxCharBuffer& w : m_words)
        m_pointers.push_back(w.data());
    m_pointers.push_back(nullptr);
}

long ExecuteChild(const NarrowArgv& args, int flags, wxProcess* process, const wxExecuteEnv* env)
{
    const long pid = wxExecute(args.Data(), flags, process, env);
    KeepSignalOnMainThread(SIGCHLD);
    return pid;
}

void UseUtf8FileNames()
{
    // Static because wxConvFileName keeps only the address, which is used long after this function
    // returns.
    static wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    wxConvFileName = &conv;
}

long ExecArgv(const wxArrayString& argv, wxArrayString* output, wxArrayString* errors, int extraFlags,
              bool dispatchEvents)
{
    if (argv.empty())
        return -1;
    const NarrowArgv args(argv);

    const bool capture = output || errors;
    std::unique_ptr<wxProcess> process;
    if (capture)
    {
        process = std::make_unique<wxProcess>();
        process->Redirect();
    }
    const long rc = ExecuteChild(args, wxEXEC_SYNC | (dispatchEvents ? 0 : wxEXEC_NOEVENTS) | extraFlags, process.get());
    if (capture)
    {
        // wx buffers both pipes while it waits, so a chatty child never blocks.
        DecodeInto(ReadAllBytes(process->GetInputStream()), output);
        DecodeInto(ReadAllBytes(process->GetErrorStream()), errors);
    }
    return rc;
}

wxString ArgvDisplayString(const wxArrayString& argv)
{
    wxString out;
    for (const wxString& a : argv)
    {
        if (!out.empty())
            out += ' ';
        // An empty argument is shown as "" so that it stays visible in the line.
        if (a.empty() || a.find_first_of(" \t\"'") != wxString::npos)
            out += '"' + a + '"';
        else
            out += a;
    }
    return out;
}
