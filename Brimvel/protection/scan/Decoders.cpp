/*
 * Judges calls to base64, basenc, base32, openssl and xxd in three separate steps: whether the
 * call decodes, what stream it then passes on, and which files its own words make it write. The
 * first test is broad, so a call with unfamiliar options still counts as decoding. Working out the
 * decoded text is strict: one word outside a short list and the output is marked hidden instead of
 * guessed at. decoderOutput does not repeat the first test, so isDecoder has to be asked before
 * it.
 */
#include "protection/scan/Decoders.h"

#include "protection/scan/PrintedText.h"
#include "protection/scan/ProgramRoles.h"

#include <algorithm>
#include <optional>

namespace {

using namespace Qt::StringLiterals;
using ShellPrograms::Call;

// What a decoder writes for what it reads, where it reads literal text from its standard
// input and decodes it in a way known here: base64 -d (-D, --decode), basenc --base64 -d
// (its options in any order), openssl base64 -d or enc -base64 (-a) -d without a cipher
// (these also into a file of their own), xxd -r -p. Absent for any other option, a file
// it reads, a cipher, and text it cannot decode whole.
std::optional<QString> decodedText(const QString& name, const Call& call, const QString& text)
{
    // The file it writes instead of its output (base64 -o, openssl -out) changes nothing
    // of what it writes.
    QStringList words;
    // openssl spells the option -out and the others -o or --output, and the value is skipped along
    // with it. All of xxd's words are kept, so a file operand makes the check on them fail.
    const bool openssl = name == u"openssl"_s;
    for (qsizetype i = 0; i < call.arguments.size(); ++i) {
        const QString& word = call.arguments.at(i);
        if (name == u"xxd"_s)
            words.append(word);
        else if (openssl ? word == u"-out"_s : word == u"-o"_s || word == u"--output"_s)
            ++i;
        else if (openssl || !word.startsWith(u"--output="_s))
            words.append(word);
    }
    // With `base64 -d note.txt` the word note.txt is not in the list, so the piped text is not
    // mistaken for what gets decoded. The start index must not pass the end of the words, which is
    // why the openssl branch first checks that there are some.
    const auto only = [&words](qsizetype from, std::initializer_list<QStringView> allowed) {
        return std::all_of(words.cbegin() + from, words.cend(), [&allowed](const QString& word) {
            return std::find(allowed.begin(), allowed.end(), QStringView(word)) != allowed.end();
        });
    };
    const auto has = [&words](QStringView word) { return words.contains(word); };
    if (name == u"base64"_s || name == u"gbase64"_s) {
        if (only(0, {u"-d", u"-D", u"--decode"}))
            return PrintedText::base64Decoded(text);
    } else if (name == u"basenc"_s || name == u"gbasenc"_s) {
        if (has(u"--base64") && only(0, {u"--base64", u"-d", u"--decode"}))
            return PrintedText::base64Decoded(text);
    } else if (name == u"openssl"_s && !words.isEmpty()) {
        // `openssl enc -base64 -d` passes. `openssl enc -aes-256-cbc -d` does not, because what it
        // writes depends on a key and not on the text alone.
        const bool base64 = words.constFirst() == u"base64"_s && only(1, {u"-d", u"-A"});
        const bool encoded = words.constFirst() == u"enc"_s && only(1, {u"-d", u"-A", u"-a", u"-base64"})
                             && (has(u"-a") || has(u"-base64"));
        if ((base64 || encoded) && has(u"-d"))
            return PrintedText::base64Decoded(text);
    } else if (name == u"xxd"_s) {
        const bool plain = has(u"-p") || has(u"-ps") || has(u"-postscript") || has(u"-plain");
        // Without a plain option xxd -r expects a dump with offsets, which is not bare hex, so
        // both options are required.
        if (plain && (has(u"-r") || has(u"-revert")) && only(0, {u"-r", u"-revert", u"-p", u"-ps", u"-postscript", u"-plain"}))
            return PrintedText::hexDecoded(text);
    }
    return std::nullopt;
}

} // namespace

using namespace Qt::StringLiterals;
using ProgramRoles::anyArgument;
using ProgramRoles::hasLetter;
using ShellPrograms::Call;
using Streams::Stream;

bool Decoders::isDecoder(const QString& name, const Call& call)
{
    // Dropping one leading g lets gbase64 and base64 share the same test.
    const QStringView coder = QStringView(name).sliced(name.startsWith(u'g') ? 1 : 0);
    if (coder == u"base64" || coder == u"basenc" || coder == u"base32") {
        return anyArgument(call, [](const QString& word) {
            return word == u"--decode"_s || hasLetter(word, u'd') || hasLetter(word, u'D');
        });
    }
    if (name == u"xxd"_s)
        return anyArgument(call, [](const QString& word) { return hasLetter(word, u'r'); });
    if (name == u"openssl"_s && !call.arguments.isEmpty()) {
        // A cipher's name can stand as the subcommand itself, as in `openssl aes-256-cbc -d`; the
        // test for a dash accepts such names, while one like dgst is turned down.
        const QString& command = call.arguments.constFirst();
        const bool coding = command == u"base64"_s || command == u"enc"_s || command.contains(u'-')
                            || command.startsWith(u"aes"_s) || command.startsWith(u"des"_s)
                            || command.startsWith(u"chacha"_s) || command.startsWith(u"bf"_s);
        return coding && anyArgument(call, [](const QString& word) { return word == u"-d"_s; });
    }
    return false;
}

// The download mark is carried over from the input, so a script that is both fetched and decoded
// keeps both marks.
Stream Decoders::decoderOutput(const QString& name, const Call& call, const Stream& input)
{
    Stream output;
    output.download = input.download;
    output.decoded = true;
    if (input.knownText() && !input.altered) {
        for (const QString& text : input.code) {
            const std::optional<QString> decoded = decodedText(name, call, text);
            if (!decoded) {
                // It is all readings or none: if the first of two decodes and the second does not,
                // the first is dropped too and the output counts as hidden.
                output.code.clear();
                break;
            }
            if (!output.code.contains(*decoded))
                output.code.append(*decoded);
        }
    }
    // This also covers input whose text is unknown or was altered on the way, since the loop is
    // then skipped and no code is collected.
    output.hiddenDecoded = output.code.isEmpty();
    return output;
}

QStringList Decoders::decoderTargets(const QString& name, const Call& call)
{
    QStringList targets;
    const QStringList& words = call.arguments;
    if (name == u"xxd"_s) {
        QStringList operands;
        for (const QString& word : words) {
            if (!word.startsWith(u'-'))
                operands.append(word);
        }
        // In `xxd -r -p in.hex out.sh` the operands are in.hex and out.sh, so the target is
        // out.sh; a lone operand is the input.
        if (operands.size() >= 2)
            targets.append(operands.at(1));
        return targets;
    }
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        // value() gives an empty string when the option is the last word, and the filter after the
        // loop removes it.
        if ((name == u"openssl"_s && word == u"-out"_s) || (name != u"openssl"_s && (word == u"-o"_s || word == u"--output"_s)))
            targets.append(words.value(i + 1));
        else if (name != u"openssl"_s && word.startsWith(u"--output="_s))
            targets.append(word.mid(9));
    }
    targets.removeIf([](const QString& file) { return file.isEmpty() || file == u"-"_s || file == u"/dev/null"_s; });
    return targets;
}
