/*
 * Holds the text format that client and worker share, and the rules for a strip's file names,
 * moments and blank frames. JoinFields escapes each field and puts tabs between them, and
 * SplitFields cuts at the tabs before it undoes the escapes, so a field can hold any byte. Status
 * values travel as words from a single table that is read in both directions. LumaSpread measures
 * the contrast of a grey picture, and IsNearlyUniform applies the limit to it. The functions keep
 * no state between calls.
 */
#include "WorkerProtocol.h"

#include <algorithm>
#include <cstdio>

namespace mediaworker
{
namespace
{
struct Word
{
    Status status;
    const char* word;
};

const Word kWords[] = {
    {Status::Ok, "ok"},
    {Status::NoVideo, "novideo"},
    {Status::Unreadable, "unreadable"},
    {Status::TimedOut, "timeout"},
    {Status::Failed, "failed"},
    {Status::BadRequest, "bad"},
    {Status::Crashed, "crashed"},
    {Status::OutOfMemory, "memory"},
    {Status::Stopped, "stopped"},
    {Status::Unavailable, "unavailable"},
};
}

const char* StatusWord(Status status)
{
    for (const Word& w : kWords)
        if (w.status == status)
            return w.word;
    return "failed";
}

Status StatusFromWord(const std::string& word)
{
    for (const Word& w : kWords)
        if (word == w.word)
            return w.status;
    // A word not in the table counts as a failure, so an unknown status is not mistaken for
    // success.
    return Status::Failed;
}

// The result holds no raw tab or line end, which is what lets those two bytes separate fields and
// requests.
std::string Escape(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (char c : field)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool Unescape(const std::string& field, std::string& out)
{
    out.clear();
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i)
    {
        const char c = field[i];
        if (c != '\\')
        {
            out += c;
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none and
        // makes the field invalid. out then keeps what was decoded so far.
        if (++i >= field.size())
            return false;
        switch (field[i])
        {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

std::string JoinFields(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (i > 0)
            line += '\t';
        line += Escape(fields[i]);
    }
    return line;
}

// Gives one field more than there are tabs: an empty line gives one empty field, and two tabs in a
// row give an empty one between them. On false, fields holds only those before the broken one.
bool SplitFields(const std::string& line, std::vector<std::string>& fields)
{
    fields.clear();
    size_t start = 0;
    while (true)
    {
        const size_t tab = line.find('\t', start);
        std::string field;
        if (!Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start), field))
            return false;
        fields.push_back(std::move(field));
        if (tab == std::string::npos)
            return true;
        start = tab + 1;
    }
}

std::string ThumbnailName(const std::string& id, int n)
{
    // Enough for the largest int: an underscore, ten digits, ".jpg" and the terminator make 16.
    char number[16];
    std::snprintf(number, sizeof number, "_%02d.jpg", n);
    return id + number;
}

bool IsPlainId(const std::string& id)
{
    return !id.empty() && id.find('/') == std::string::npos && id.find("..") == std::string::npos &&
           id.find('\0') == std::string::npos;
}

std::vector<double> StripMoments(long duration, int count)
{
    std::vector<double> moments;
    if (duration <= 0 || count <= 0)
    {
        moments.push_back(0.0);
        return moments;
    }
    // For 100 s and 8 thumbnails the interval is 12.5, which gives 4, 12, 25, 37, 50, 62, 75 and
    // 87. For 10 s and 5 it is 2, so the first moment is 0, followed by 2, 4, 6 and 8.
    const double interval = static_cast<double>(duration) / static_cast<double>(count);
    for (int i = 0; i < count; ++i)
    {
        if (i == 0)
            moments.push_back(interval > 4.0 ? 4.0 : 0.0);
        else
            moments.push_back(static_cast<double>(static_cast<long>(i * interval)));
    }
    return moments;
}

int LumaSpread(const unsigned char* grey, int width, int height)
{
    if (!grey || width <= 0 || height <= 0)
        return 0;
    int denom = 1;
    // Takes the largest step that leaves a width of 64 or more: 320 / 8 is 40 and too small, 320 /
    // 4 is 80, so the step is 4. Below a width of 128 the picture is used as it is.
    for (int d : {8, 4, 2})
        if (width / d >= 64)
        {
            denom = d;
            break;
        }
    // Rounded up, so that pixels left over at the right and bottom form blocks of their own,
    // averaged over just the pixels they have.
    const int w = (width + denom - 1) / denom;
    const int h = (height + denom - 1) / denom;
    size_t histogram[256] = {};
    for (int by = 0; by < h; ++by)
        for (int bx = 0; bx < w; ++bx)
        {
            unsigned sum = 0, n = 0;
            for (int y = by * denom; y < std::min(height, (by + 1) * denom); ++y)
                for (int x = bx * denom; x < std::min(width, (bx + 1) * denom); ++x)
                {
                    sum += grey[static_cast<size_t>(y) * width + x];
                    ++n;
                }
            // Adding n / 2 rounds to the nearest level: four pixels with a sum of 42 give 44 / 4 =
            // 11.
            ++histogram[(sum + n / 2) / n];
        }
    const size_t total = static_cast<size_t>(w) * h;
    // A 320 x 180 picture gives 80 x 45 = 3600 blocks, so low is 180 and high 3420: p5 is the
    // first level at which more than 180 blocks are seen, p95 the first with more than 3420. A few
    // odd blocks therefore do not widen the spread.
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

bool IsNearlyUniform(const unsigned char* grey, int width, int height)
{
    // A spread of 15 still counts as uniform, 16 does not. A null or empty picture has a spread of
    // 0 and so counts as uniform too.
    return LumaSpread(grey, width, height) < 16;
}
}
