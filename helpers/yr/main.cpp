// yr: the signature scanner that ships with Brimvel, a small command-line tool over
// libyara. It speaks the three command lines the application uses:
//
//   yr --version
//   yr compile [-w] NAMESPACE:PATH... -o OUTPUT
//   yr scan -C [-m] [-e] -o ndjson [-a SECONDS] [-z BYTES] [-p THREADS] --scan-list RULES LIST
//
// `scan` reads the paths to scan from LIST ("-" for standard input), one per line, and
// prints one JSON object per file on standard output as soon as the file is done:
//
//   {"path":"/x","sha256":"<64 hex>","rules":[{"identifier":"R","namespace":"brimvel",
//    "meta":[["family","Atomic"],["description","…"]]}]}
//
// Every line is valid JSON whatever the bytes of a name or of a rule's metadata. A path
// that is not valid UTF-8 is written as text with U+FFFD in place of each bad byte, and
// its exact bytes follow in "path_base64" (standard base64), so the reader can tell it
// from a name that merely reads the same:
//
//   {"path":"/x/evil\ufffd.sh","path_base64":"L3gvZXZpbP8uc2g=","sha256":"…","rules":[…]}
//
// Other text that is not valid UTF-8 (a metadata value, a namespace) is written the same
// way, without the bytes. A valid UTF-8 path gives exactly the line shown above.
//
// A file that cannot be scanned gives one line on standard error instead:
//
//   error: scanning "/x": timeout
//   error: scanning "/x": not a regular file
//
// where the path is written as its bytes with backslashes doubled and double quotes
// escaped. Such
// per-file failures do not change the exit status: the run exits 0 once every path was
// handled. Usage errors and rules that cannot be loaded exit 1.
//
// Each file is opened without following a final symbolic link and without blocking
// (so a planted pipe or device never stalls a scan), must be a regular file of at most
// the size limit, and is read once into memory. Its SHA-256 digest and its scan are of
// those same bytes, so the "sha256" member always names the content that was scanned.

#include <yara.h>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kVersion = "brimvel-yr 1.0";

// ---------------------------------------------------------------------------- output

std::mutex g_outputLock;

void appendJsonString(std::string& out, const char* text, size_t length)
{
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

void appendJsonString(std::string& out, const std::string& text)
{
    appendJsonString(out, text.data(), text.size());
}

// The length of the valid UTF-8 sequence at `at` (1 to 4), or 0 when there is none: no
// overlong forms, no surrogates, nothing above U+10FFFF.
size_t validSequence(const unsigned char* text, size_t length, size_t at)
{
    const unsigned char lead = text[at];
    const size_t left = length - at;
    const auto continues = [&](size_t i) { return at + i < length && (text[at + i] & 0xC0) == 0x80; };
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continues(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (left < 3 || !continues(1) || !continues(2))
            return 0;
        if ((lead == 0xE0 && text[at + 1] < 0xA0) || (lead == 0xED && text[at + 1] >= 0xA0))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !continues(1) || !continues(2) || !continues(3))
            return 0;
        if ((lead == 0xF0 && text[at + 1] < 0x90) || (lead == 0xF4 && text[at + 1] >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

bool isValidUtf8(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        const size_t length = validSequence(bytes, text.size(), at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// A JSON string of text that is not valid UTF-8: each bad byte becomes U+FFFD.
void appendReplacedJsonText(std::string& out, const std::string& text)
{
    std::string valid;
    valid.reserve(text.size() + 8);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        const size_t length = validSequence(bytes, text.size(), at);
        if (length == 0) {
            valid += "\xEF\xBF\xBD";
            ++at;
        } else {
            valid.append(text, at, length);
            at += length;
        }
    }
    appendJsonString(out, valid);
}

// A JSON string of the text; bytes that are not valid UTF-8 become U+FFFD, so the line
// stays valid JSON.
void appendJsonText(std::string& out, const std::string& text)
{
    if (isValidUtf8(text))
        appendJsonString(out, text);
    else
        appendReplacedJsonText(out, text);
}

std::string base64(const std::string& bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(written));
    return out;
}

// The "path" member, and for a path that is not valid UTF-8 its bytes in "path_base64".
void appendPathMembers(std::string& out, const std::string& path)
{
    out += "\"path\":";
    if (isValidUtf8(path)) {
        appendJsonString(out, path);
    } else {
        appendReplacedJsonText(out, path);
        out += ",\"path_base64\":\"";
        out += base64(path);
        out.push_back('"');
    }
}

// The path as the application looks for it in an error line: backslashes doubled,
// double quotes escaped, nothing else changed.
std::string quotedForError(const std::string& path)
{
    std::string out = "\"";
    for (char c : path) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else
            out.push_back(c);
    }
    out.push_back('"');
    return out;
}

void printFileError(const std::string& path, const std::string& reason)
{
    const std::string line = "error: scanning " + quotedForError(path) + ": " + reason + "\n";
    std::lock_guard guard(g_outputLock);
    fputs(line.c_str(), stderr);
    fflush(stderr);
}

void printLine(const std::string& line)
{
    std::lock_guard guard(g_outputLock);
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
}

int usage(const char* message)
{
    fprintf(stderr, "error: %s\n", message);
    fprintf(stderr,
            "usage: yr --version\n"
            "       yr compile [-w] NAMESPACE:PATH... -o OUTPUT\n"
            "       yr scan -C [-m] [-e] -o ndjson [-a SECONDS] [-z BYTES] [-p THREADS] --scan-list RULES LIST\n");
    return 1;
}

bool parseNumber(const char* text, long long minimum, long long maximum, long long& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

// ---------------------------------------------------------------------------- files

// The whole content of a rule file or list, or false when it cannot be read.
bool readStream(int fd, std::string& content)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
}

bool readPlainFile(const std::string& path, std::string& content)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = readStream(fd, content);
    close(fd);
    return ok;
}

// ---------------------------------------------------------------------------- compile

struct CompileErrors {
    std::string fileName;
    bool showWarnings = true;
    int errors = 0;
};

void compilerMessage(int level, const char* /*fileName*/, int line, const YR_RULE* /*rule*/, const char* message,
                     void* userData)
{
    auto* state = static_cast<CompileErrors*>(userData);
    if (level == YARA_ERROR_LEVEL_ERROR) {
        ++state->errors;
        fprintf(stderr, "error: %s(%d): %s\n", state->fileName.c_str(), line, message);
    } else if (state->showWarnings) {
        fprintf(stderr, "warning: %s(%d): %s\n", state->fileName.c_str(), line, message);
    }
}

// Rule files are compiled from memory, so an include would be resolved against whatever
// folder the tool runs in. No rule file of ours needs one: every include is refused.
const char* refuseInclude(const char* /*includeName*/, const char* /*callingRuleFile*/, const char* /*namespace*/,
                          void* /*userData*/)
{
    return nullptr;
}

int compileCommand(int argc, char** argv)
{
    bool showWarnings = true;
    std::string output;
    std::vector<std::pair<std::string, std::string>> sources;  // namespace, path
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-w" || arg == "--disable-warnings") {
            showWarnings = false;
        } else if (arg == "-o" || arg == "--output") {
            if (i + 1 >= argc)
                return usage("-o needs a file");
            output = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return usage(("unknown option " + arg).c_str());
        } else {
            const size_t colon = arg.find(':');
            if (colon == std::string::npos || colon == 0)
                sources.emplace_back("default", arg);
            else
                sources.emplace_back(arg.substr(0, colon), arg.substr(colon + 1));
        }
    }
    if (sources.empty())
        return usage("no rule files");
    if (output.empty())
        return usage("no output file (-o)");

    YR_COMPILER* compiler = nullptr;
    if (yr_compiler_create(&compiler) != ERROR_SUCCESS) {
        fprintf(stderr, "error: cannot create the compiler\n");
        return 1;
    }
    yr_compiler_set_include_callback(compiler, refuseInclude, nullptr, nullptr);
    CompileErrors state;
    state.showWarnings = showWarnings;
    yr_compiler_set_callback(compiler, compilerMessage, &state);

    int failures = 0;
    for (const auto& [ns, path] : sources) {
        std::string text;
        if (!readPlainFile(path, text)) {
            fprintf(stderr, "error: can not read %s: %s\n", path.c_str(), strerror(errno));
            ++failures;
            break;
        }
        if (text.find('\0') != std::string::npos) {
            fprintf(stderr, "error: %s holds a NUL byte\n", path.c_str());
            ++failures;
            break;
        }
        state.fileName = path;
        failures += yr_compiler_add_string(compiler, text.c_str(), ns.c_str());
        if (failures > 0)
            break;  // the compiler cannot take more sources after an error
    }
    int status = 1;
    if (failures == 0) {
        YR_RULES* rules = nullptr;
        if (yr_compiler_get_rules(compiler, &rules) != ERROR_SUCCESS) {
            fprintf(stderr, "error: cannot build the rules\n");
        } else {
            if (yr_rules_save(rules, output.c_str()) != ERROR_SUCCESS)
                fprintf(stderr, "error: can not write %s\n", output.c_str());
            else
                status = 0;
            yr_rules_destroy(rules);
        }
    }
    yr_compiler_destroy(compiler);
    return status;
}

// ---------------------------------------------------------------------------- scan

struct ScanOptions {
    bool printMeta = false;
    bool printNamespace = false;
    int timeout = 1000000;
    long long sizeLimit = -1;  // none
    int threads = 1;
};

struct Match {
    std::string identifier;
    std::string ns;
    std::string meta;  // the JSON array of the rule's metadata
};

int scanCallback(YR_SCAN_CONTEXT* /*context*/, int message, void* messageData, void* userData)
{
    if (message != CALLBACK_MSG_RULE_MATCHING)
        return CALLBACK_CONTINUE;
    auto* matches = static_cast<std::vector<Match>*>(userData);
    const YR_RULE* rule = static_cast<const YR_RULE*>(messageData);
    Match match;
    match.identifier = rule->identifier;
    match.ns = rule->ns != nullptr ? rule->ns->name : "default";
    match.meta = "[";
    const YR_META* meta = nullptr;
    bool first = true;
    yr_rule_metas_foreach(rule, meta)
    {
        if (!first)
            match.meta.push_back(',');
        first = false;
        match.meta.push_back('[');
        appendJsonText(match.meta, meta->identifier);
        match.meta.push_back(',');
        if (meta->type == META_TYPE_STRING)
            appendJsonText(match.meta, meta->string);
        else if (meta->type == META_TYPE_BOOLEAN)
            match.meta += meta->integer ? "true" : "false";
        else
            match.meta += std::to_string(meta->integer);
        match.meta.push_back(']');
    }
    match.meta.push_back(']');
    matches->push_back(std::move(match));
    return CALLBACK_CONTINUE;
}

std::string hexDigest(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0xF]);
    }
    return out;
}

// Reads the regular file at `path` once into `content`: at most the size it had when it
// was opened, so a file that grows meanwhile is scanned as it was.
bool readTarget(const std::string& path, const ScanOptions& options, std::string& content, std::string& reason)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = errno == ELOOP ? "symbolic link" : strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        reason = strerror(errno);
        close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        close(fd);
        return false;
    }
    if (options.sizeLimit >= 0 && info.st_size > options.sizeLimit) {
        reason = "file larger than the size limit";
        close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    content.resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, content.data() + done, size - done);
        if (n == 0)
            break;  // shrank meanwhile: scan what is there
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            reason = strerror(errno);
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    content.resize(done);
    close(fd);
    return true;
}

void scanOne(YR_SCANNER* scanner, const std::string& path, const ScanOptions& options)
{
    std::string content;
    std::string reason;
    if (!readTarget(path, options, content, reason)) {
        printFileError(path, reason);
        return;
    }
    // A large file is hashed on a thread of its own while it is scanned: both read the
    // same bytes, and the digest then costs no time of its own.
    std::string digest;
    std::thread hasher;
    if (content.size() >= (1u << 20))
        hasher = std::thread([&] { digest = hexDigest(content); });
    std::vector<Match> matches;
    yr_scanner_set_callback(scanner, scanCallback, &matches);
    const int result = yr_scanner_scan_mem(scanner, reinterpret_cast<const uint8_t*>(content.data()), content.size());
    if (hasher.joinable())
        hasher.join();
    else
        digest = hexDigest(content);
    if (result == ERROR_SCAN_TIMEOUT) {
        printFileError(path, "timeout");
        return;
    }
    if (result != ERROR_SUCCESS) {
        printFileError(path, "scan failed (libyara error " + std::to_string(result) + ")");
        return;
    }
    std::string line = "{";
    appendPathMembers(line, path);
    line += ",\"sha256\":\"" + digest + "\",\"rules\":[";
    for (size_t i = 0; i < matches.size(); ++i) {
        if (i > 0)
            line.push_back(',');
        line += "{\"identifier\":";
        appendJsonText(line, matches[i].identifier);
        if (options.printNamespace) {
            line += ",\"namespace\":";
            appendJsonText(line, matches[i].ns);
        }
        if (options.printMeta)
            line += ",\"meta\":" + matches[i].meta;
        line.push_back('}');
    }
    line += "]}\n";
    printLine(line);
}

int scanCommand(int argc, char** argv)
{
    ScanOptions options;
    bool compiled = false;
    bool scanList = false;
    std::string format = "ndjson";
    std::vector<std::string> positional;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        long long number = 0;
        if (arg == "-C" || arg == "--compiled-rules") {
            compiled = true;
        } else if (arg == "-m" || arg == "--print-meta") {
            options.printMeta = true;
        } else if (arg == "-e" || arg == "--print-namespace") {
            options.printNamespace = true;
        } else if (arg == "--scan-list") {
            scanList = true;
        } else if (arg == "-o" || arg == "--output-format") {
            if (i + 1 >= argc)
                return usage("-o needs a format");
            format = argv[++i];
        } else if (arg == "-a" || arg == "--timeout") {
            if (!parseNumber(i + 1 < argc ? argv[++i] : nullptr, 1, 1000000, number))
                return usage("-a needs a number of seconds");
            options.timeout = static_cast<int>(number);
        } else if (arg == "-z" || arg == "--skip-larger") {
            if (!parseNumber(i + 1 < argc ? argv[++i] : nullptr, 0, INT64_MAX, number))
                return usage("-z needs a number of bytes");
            options.sizeLimit = number;
        } else if (arg == "-p" || arg == "--threads") {
            if (!parseNumber(i + 1 < argc ? argv[++i] : nullptr, 1, YR_MAX_THREADS, number))
                return usage("-p needs a number of threads");
            options.threads = static_cast<int>(number);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage(("unknown option " + arg).c_str());
        } else {
            positional.push_back(arg);
        }
    }
    if (!compiled)
        return usage("only compiled rules are accepted (-C)");
    if (format != "ndjson")
        return usage("only the ndjson output format is supported");
    if (positional.size() != 2)
        return usage("scan needs the rules file and one target");

    std::vector<std::string> paths;
    if (scanList) {
        std::string list;
        const bool read = positional[1] == "-" ? readStream(STDIN_FILENO, list) : readPlainFile(positional[1], list);
        if (!read) {
            fprintf(stderr, "error: can not read the scan list\n");
            return 1;
        }
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find('\n', start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start)
                paths.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    } else {
        paths.push_back(positional[1]);
    }

    YR_RULES* rules = nullptr;
    const int loaded = yr_rules_load(positional[0].c_str(), &rules);
    if (loaded != ERROR_SUCCESS) {
        fprintf(stderr, "error: can not load the compiled rules %s (libyara error %d)\n", positional[0].c_str(), loaded);
        return 1;
    }

    std::atomic<size_t> next{0};
    std::atomic<bool> broken{false};
    auto worker = [&] {
        YR_SCANNER* scanner = nullptr;
        if (yr_scanner_create(rules, &scanner) != ERROR_SUCCESS) {
            broken = true;
            return;
        }
        yr_scanner_set_timeout(scanner, options.timeout);
        yr_scanner_set_flags(scanner, SCAN_FLAGS_REPORT_RULES_MATCHING);
        for (size_t i = next++; i < paths.size(); i = next++)
            scanOne(scanner, paths[i], options);
        yr_scanner_destroy(scanner);
    };
    const int threadCount = static_cast<int>(std::min<size_t>(static_cast<size_t>(options.threads), std::max<size_t>(paths.size(), 1)));
    std::vector<std::thread> threads;
    for (int t = 1; t < threadCount; ++t)
        threads.emplace_back(worker);
    worker();
    for (auto& thread : threads)
        thread.join();
    yr_rules_destroy(rules);
    if (broken) {
        fprintf(stderr, "error: can not create a scanner\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage("no command");
    const std::string command = argv[1];
    if (command == "--version" || command == "-V") {
        printf("%s (libyara %s)\n", kVersion, YR_VERSION);
        return 0;
    }
    if (yr_initialize() != ERROR_SUCCESS) {
        fprintf(stderr, "error: can not initialise libyara\n");
        return 1;
    }
    int status = 1;
    if (command == "compile")
        status = compileCommand(argc, argv);
    else if (command == "scan")
        status = scanCommand(argc, argv);
    else
        status = usage(("unknown command " + command).c_str());
    yr_finalize();
    return status;
}
