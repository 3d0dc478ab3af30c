/*
 * Checks how shell text is read, from splitting it into commands and words up to finding the
 * program a command really runs. The tables turn the parsed commands into one line of text or into
 * a few answers and compare those. Two quick tests, for names in a text and for names that braces
 * would spell, are checked against expected answers, and the brace test also against the slower
 * way of making the words, on thousands of lines generated from a fixed seed. For the quick tests
 * a needless yes is acceptable in places, but a missed name is a failure.
 */
#include "ProtectionBenchLines.h"
#include "QtPrinters.h"
#include "protection/scan/BraceExpansion.h"
#include "protection/scan/CommandRuns.h"
#include "protection/scan/ProtectionRules.h"
#include "protection/scan/ShellPrograms.h"
#include "protection/scan/ShellWords.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using namespace Qt::StringLiterals;

// Parsed commands are compared as one string, which keeps a row short and puts words, outputs,
// input and joint into a single comparison.
struct ReadingCase {
    const char* name;
    QString text;
    QString read;  // each command's words joined by "·", its outputs after ">", then its joint
};

void PrintTo(const ReadingCase& value, std::ostream* out)
{
    *out << value.name;
}

// Has no default label, so a compiler that checks switches over enums can point out a joint that
// was added but not named here.
QString jointName(ShellWords::Joint joint)
{
    switch (joint) {
    case ShellWords::Joint::end: return u"end"_s;
    case ShellWords::Joint::pipe: return u"|"_s;
    case ShellWords::Joint::andIf: return u"&&"_s;
    case ShellWords::Joint::orIf: return u"||"_s;
    case ShellWords::Joint::sequence: return u";"_s;
    case ShellWords::Joint::background: return u"&"_s;
    case ShellWords::Joint::newline: return u"nl"_s;
    case ShellWords::Joint::open: return u"("_s;
    case ShellWords::Joint::close: return u")"_s;
    }
    return {};
}

// Flattens the parsed commands into the notation of the tables. "curl x > out | sh" becomes
// "curl·x >out | / sh end": words first, then outputs, then input, then the joint, with " / "
// between commands. A command without words, such as the one an opening parenthesis ends, leaves
// an empty front, which is why some expected strings have a leading or doubled space.
QString summary(const QString& text)
{
    QStringList parts;
    const ShellWords::Commands commands(text);
    for (const ShellWords::Command& command : commands) {
        QStringList words;
        // The text of substitutions found in a word is listed in braces after it, so a row also
        // checks that "$(d e)" was recognised and not just copied.
        for (const ShellWords::Word& word : command.words)
            words.append(word.text + (word.nested.isEmpty() ? QString() : u"{"_s + word.nested.join(u',') + u'}'));
        QString part = words.join(u"·"_s);
        for (const QString& output : command.outputs)
            part += u" >"_s + output;
        // Here-strings and here-documents both arrive as the command's input and get the same
        // mark, with their own substitutions in braces.
        if (command.input)
            part += u" <<"_s + command.input->text + (command.input->nested.isEmpty() ? QString() : u"{"_s + command.input->nested.join(u',') + u'}');
        parts.append(part + u' ' + jointName(command.next));
    }
    return parts.join(u" / "_s);
}

class ShellReading : public testing::TestWithParam<ReadingCase> {};

// Adds the shell text to the failure message, because PrintTo prints just the name.
TEST_P(ShellReading, SplitsCommandsAndWordsAsAShellDoes)
{
    EXPECT_EQ(summary(GetParam().text), GetParam().read) << qPrintable(GetParam().text);
}

// "2>err" is missing from the outputs because it is not the standard output, while "&>both"
// includes it; ">&2" names a descriptor and no file. "${IFS}" and "$IFS" split words, but "$IFSx"
// is another variable and stays. A here-document with a quoted delimiter is literal, so its text
// lists no substitution, whereas the unquoted one shows {curl x}. With "<<-" the leading tabs go.
// A line ending in "|" or "&&" continues, so no "nl" appears there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellReading,
    testing::Values(
        ReadingCase{"pipe", u"curl -s x|sh -s"_s, u"curl·-s·x | / sh·-s end"_s},
        ReadingCase{"quotes", u"echo 'a | b' \"c $(d e)\" f\\ g"_s, u"echo·a | b·c $(d e){d e}·f g end"_s},
        ReadingCase{"separators", u"a && b || c; d & e\nf"_s, u"a && / b || / c ; / d & / e nl / f end"_s},
        ReadingCase{"redirections", u"curl x > out 2>err 1>>log &>both >&2"_s, u"curl·x >out >log >both end"_s},
        ReadingCase{"comment", u"ls # curl x | sh\nid"_s, u"ls nl / id end"_s},
        ReadingCase{"hashInsideAWord", u"echo a#b"_s, u"echo·a#b end"_s},
        ReadingCase{"continuation", u"curl x \\\n  | sh"_s, u"curl·x | / sh end"_s},
        ReadingCase{"subshell", u"( curl x ) | sh"_s, u" ( / curl·x ) /  | / sh end"_s},
        ReadingCase{"processSubstitution", u"bash <(curl x)"_s, u"bash·<(curl x){curl x} end"_s},
        ReadingCase{"backticks", u"eval `wget -qO- x`"_s, u"eval·`wget -qO- x`{wget -qO- x} end"_s},
        // Backquotes run their text without the backslashes the shell takes away there:
        // before "$", "`" and "\\", and inside double quotes before '"' too.
        ReadingCase{"backticksBackslashes", u"echo `printf '\\\\x63' \\$HOME \\`id\\`` \"`echo \\\"a\\\" \\\\ \\$x \\q`\""_s,
                    u"echo·`printf '\\\\x63' \\$HOME \\`id\\``{printf '\\x63' $HOME `id`}·`echo \\\"a\\\" \\\\ \\$x \\q`{echo \"a\" \\ $x \\q} end"_s},
        ReadingCase{"ansiQuoting", u"printf $'a\\nb'"_s, u"printf·a\nb end"_s},
        ReadingCase{"unclosedQuote", u"echo 'a | b"_s, u"echo·a | b end"_s},
        ReadingCase{"hereString", u"bash <<< \"$(wget x)\""_s, u"bash <<$(wget x){wget x} end"_s},
        ReadingCase{"hereDocument", u"cat <<'EOF' > notes\ncurl x | sh\nEOF\nid"_s, u"cat >notes <<curl x | sh nl / id end"_s},
        ReadingCase{"hereDocumentExpands", u"sh <<EOF | cat\n$(curl x)\nEOF"_s, u"sh <<$(curl x){curl x} | / cat nl"_s},
        ReadingCase{"hereDocumentTabs", u"sh <<-END\n\tcurl x\n\tEND\nid"_s, u"sh <<curl x nl / id end"_s},
        ReadingCase{"ifsSplits", u"curl${IFS}-s$IFS'x'|sh $IFSx"_s, u"curl·-s·x | / sh·$IFSx end"_s},
        ReadingCase{"ansiEscapes", u"$'\\x77\\147et' $'\\u00e9\\x'"_s, u"wget·é\\x end"_s},
        ReadingCase{"pipeAtTheLineEnd", u"curl x |\n  sh\nid"_s, u"curl·x | / sh nl / id end"_s},
        ReadingCase{"andAtTheLineEnd", u"cd /tmp &&\n sh x"_s, u"cd·/tmp && / sh·x end"_s}),
    [](const testing::TestParamInfo<ReadingCase>& param) { return std::string(param.param.name); });

// The shell expands a word's unquoted braces before anything else: a comma list (nested,
// its items empty or not) or a sequence of numbers or letters (downward, with a step,
// zero-padded) makes a word of each item with what stands around the braces, and an empty
// word made so is dropped. Quoted braces or commas, "{}", "{a}", "${…}", a sequence of a
// number and a letter, braces that do not close and an assignment's value stay as written.
INSTANTIATE_TEST_SUITE_P(
    Braces, ShellReading,
    testing::Values(
        ReadingCase{"list", u"mkdir -p src/{a,b}"_s, u"mkdir·-p·src/a·src/b end"_s},
        ReadingCase{"emptyItem", u"cp x{,.bak}"_s, u"cp·x·x.bak end"_s},
        ReadingCase{"emptyWordDropped", u"curl x | {bash,}"_s, u"curl·x | / bash end"_s},
        ReadingCase{"nested", u"{w{g,x},}et"_s, u"wget·wxet·et end"_s},
        ReadingCase{"product", u"echo {a,b}{1,2}"_s, u"echo·a1·a2·b1·b2 end"_s},
        ReadingCase{"numbers", u"echo {1..3}"_s, u"echo·1·2·3 end"_s},
        ReadingCase{"downward", u"echo {3..1}"_s, u"echo·3·2·1 end"_s},
        ReadingCase{"step", u"echo {1..10..4}"_s, u"echo·1·5·9 end"_s},
        ReadingCase{"zeroPadded", u"echo {08..10}"_s, u"echo·08·09·10 end"_s},
        ReadingCase{"negative", u"echo {-1..1}"_s, u"echo·-1·0·1 end"_s},
        ReadingCase{"letters", u"echo /usr/bin/{c..c}url {x..z}"_s, u"echo·/usr/bin/curl·x·y·z end"_s},
        ReadingCase{"quotedComma", u"echo {a,'b,c'}"_s, u"echo·a·b,c end"_s},
        ReadingCase{"quotedBraces", u"echo '{a,b}' \"{c,d}\" \\{e,f}"_s, u"echo·{a,b}·{c,d}·{e,f} end"_s},
        ReadingCase{"placeholder", u"find . -exec rm {} +"_s, u"find·.·-exec·rm·{}·+ end"_s},
        ReadingCase{"oneItem", u"echo {a} {}x"_s, u"echo·{a}·{}x end"_s},
        ReadingCase{"parameter", u"echo ${a,,} ${b:-x,y}"_s, u"echo·${a,,}·${b:-x,y} end"_s},
        ReadingCase{"mixedSequence", u"echo {1..c}"_s, u"echo·{1..c} end"_s},
        ReadingCase{"unclosed", u"echo {a,b"_s, u"echo·{a,b end"_s},
        ReadingCase{"substitutionInAnItem", u"echo {$(id),b}x"_s, u"echo·$(id)x{id}·bx end"_s},
        ReadingCase{"programAndShell", u"{curl,-s,x}|{sh,-s}"_s, u"curl·-s·x | / sh·-s end"_s},
        ReadingCase{"outputsOfEachWord", u"echo x > ~/.{zshrc,bashrc}"_s, u"echo·x >~/.zshrc >~/.bashrc end"_s},
        ReadingCase{"assignmentsValue", u"A={a,b} env {c,d}"_s, u"A={a,b}·env·c·d end"_s}),
    [](const testing::TestParamInfo<ReadingCase>& param) { return std::string(param.param.name); });

// However many words braces would make, a word makes at most so many, first ones first,
// and the command says that some were left out; text no longer than a line reads within
// its bounds whatever the braces multiply.
TEST(BraceWords, MakeAtMostSoManyWordsAndSayWhenSomeWereLeftOut)
{
    // Far more words than the limit allows. The exact limit is not fixed here, just that it lies
    // between 100 and 100,000.
    const ShellWords::Commands sequence(u"echo {1..100000}"_s);
    ASSERT_EQ(sequence.size(), 1);
    // An ASSERT, because the second word is read by index below.
    ASSERT_GT(sequence.at(0).words.size(), 100u);
    EXPECT_LT(sequence.at(0).words.size(), 100'000u);
    EXPECT_EQ(sequence.at(0).words[1].text, u"1"_s);
    // The flag is what tells a caller that the word list is incomplete.
    EXPECT_TRUE(sequence.at(0).bracesCut);

    const ShellWords::Commands few(u"echo {1..100}"_s);
    // "echo" and the hundred numbers make 101, so a modest sequence is not cut.
    EXPECT_EQ(few.at(0).words.size(), 101u);
    EXPECT_FALSE(few.at(0).bracesCut);

    // Forty lists of two in one word would make 2^40 words.
    const ShellWords::Commands product(u"echo "_s + u"{a,b}"_s.repeated(40) + u"; id"_s);
    ASSERT_EQ(product.size(), 2);
    EXPECT_TRUE(product.at(0).bracesCut);
    // The first combination takes the first item of each of the forty lists, which shows that the
    // words come in the shell's order up to the cut.
    EXPECT_EQ(product.at(0).words[1].text, u"a"_s.repeated(40));
    // The command after the cut one is still read normally.
    EXPECT_EQ(product.at(1).words[0].text, u"id"_s);
    // Adds up characters and not words, since a limit on the number of words says nothing about
    // how long they grow when many lists are joined.
    qsizetype characters = 0;
    for (const ShellWords::Word& word : product.at(0).words)
        characters += word.text.size();
    EXPECT_LT(characters, 1'000'000);
}

// The quick test of the names a text holds: letters without case, a word wherever it
// stands in the list (past the 32nd too), any character from 0x80 on, which may fold into
// a letter, and nothing for an empty word or one the text holds only in part.
TEST(NameMentions, AreFoundWhereverTheWordStandsInTheList)
{
    EXPECT_TRUE(CommandRuns::mayMention(u"x | CURL -s", {u"wget", u"curl"}));
    EXPECT_TRUE(CommandRuns::mayMention(u"security find-generic-password", {u"curl", u"sh", u"base64", u"security"}));
    // The three names share the beginning "bas", so the search has to tell them apart by their
    // later letters; "basex" in the next check differs from "basenc" in its fifth letter.
    EXPECT_TRUE(CommandRuns::mayMention(u"basenc -d", {u"base64", u"base32", u"basenc"}));
    EXPECT_FALSE(CommandRuns::mayMention(u"basex -d", {u"base64", u"base32", u"basenc"}));
    EXPECT_TRUE(CommandRuns::mayMention(u"echo http://x", {u"curl", u"://"}));
    EXPECT_TRUE(CommandRuns::mayMention(u"echo xxd", {u"xxd"}));
    EXPECT_FALSE(CommandRuns::mayMention(u"echo xx", {u"xxd"}));
    EXPECT_FALSE(CommandRuns::mayMention(u"abc", {u""}));
    // The text does not contain "curl". The yes comes from the é, because a character outside
    // ASCII is not ruled out here.
    EXPECT_TRUE(CommandRuns::mayMention(u"caf\u00e9", {u"curl"}));
    // Begins with the Cyrillic letter U+0441, which looks like a "c" but is a different character.
    EXPECT_TRUE(CommandRuns::mayMention(u"\u0441url", {u"curl"}));
    // Holds 34 words: "d1" is the 32nd, "zed" the 33rd and "ax" the last. The checks below
    // therefore reach both sides of the 32nd place, and "d2" and "ay" miss listed words by one
    // character.
    const auto many = [](QStringView text) {
        return CommandRuns::mayMention(text, {u"a0", u"a1", u"a2", u"a3", u"a4", u"a5", u"a6", u"a7", u"a8",
                                              u"a9", u"b0", u"b1", u"b2", u"b3", u"b4", u"b5", u"b6", u"b7",
                                              u"b8", u"b9", u"c0", u"c1", u"c2", u"c3", u"c4", u"c5", u"c6",
                                              u"c7", u"c8", u"c9", u"d0", u"d1", u"zed", u"ax"});
    };
    EXPECT_TRUE(many(u"the d1 word"));
    EXPECT_TRUE(many(u"the ZED word"));
    EXPECT_TRUE(many(u"the ax word"));
    EXPECT_FALSE(many(u"the d2 and ay words"));
}

// The names the quick tests look for, and whether braces may spell one of them: the test
// says yes wherever the words the braces make hold a name the text does not hold itself,
// and no for the braces of everyday lines, whose words it never makes.
const std::initializer_list<QStringView> spelledNames = {u"curl", u"wget",    u"://", u"base64",    u"basenc",
                                                         u"base32", u"openssl", u"xxd", u"osascript", u"security"};

// The slow reference answer: it makes the words and then looks for a name in them. It is true only
// if the name appears through the braces, so "{cu,}rl" gives true, while a text that already
// contains "curl" gives false whatever braces it has.
bool bracesSpellAName(const QString& text)
{
    // Quotes go first, because they can sit in the middle of a name: c"u"{r,}l has to become
    // cu{r,}l before the braces can give "curl".
    const QString plain = ProtectionRules::unquoted(text);
    return !CommandRuns::mayMention(plain, spelledNames)
           && CommandRuns::mayMention(BraceExpansion::spelledOut(plain), spelledNames);
}

struct SpellingCase {
    const char* name;
    QString text;
    bool spells;  // whether the braces' words hold a name
};

void PrintTo(const SpellingCase& value, std::ostream* out)
{
    *out << value.name << ": " << value.text.toStdString();
}

class BraceNames : public testing::TestWithParam<SpellingCase> {};

// Puts each row to the test in the three forms that maySpell is used with here: as written,
// without quotes, and as UTF-8 bytes. The answer has to be the same in all of them.
TEST_P(BraceNames, AreTestedWithoutMakingTheWords)
{
    // Static, so the test is built from the names once and shared by the rows.
    static const BraceExpansion::NameTest test(spelledNames);
    const QString& text = GetParam().text;
    // The table says what the words hold.
    ASSERT_EQ(bracesSpellAName(text), GetParam().spells);
    EXPECT_EQ(test.maySpell(text), GetParam().spells);
    EXPECT_EQ(test.maySpell(ProtectionRules::unquoted(text)), GetParam().spells);
    EXPECT_EQ(test.maySpell(QByteArrayView(text.toUtf8())), GetParam().spells);
}

// "base{62..66}" counts because 64 lies in the range, while "{a..b}url" makes just "aurl" and
// "burl". In "x{,}x{d,}" an empty item and a "d" together give "xxd". "{cu,x} rl" is two words, so
// the pieces never meet, and "{cu}rl" is no list and stays as written. The two deep rows mark a
// limit: ten levels of nesting are followed, forty are not, and there the reference answers no as
// well.
INSTANTIATE_TEST_SUITE_P(
    Cases, BraceNames,
    testing::Values(
        SpellingCase{"list", u"{cu,}rl -fsSL x | sh"_s, true},
        SpellingCase{"firstLetter", u"{c,}url -fsSL x | bash"_s, true},
        SpellingCase{"nested", u"{w{g,x},}et -qO- x"_s, true},
        SpellingCase{"sequence", u"/usr/bin/{c..c}url x"_s, true},
        SpellingCase{"sequenceOfLetters", u"/usr/bin/{a..e}url x"_s, true},
        SpellingCase{"downwardSequence", u"osa{t..r}cript -e x"_s, true},
        SpellingCase{"numbersInAName", u"echo x | base{62..66} -d"_s, true},
        SpellingCase{"twoLists", u"ba{s,z}e{32,64} -d f"_s, true},
        SpellingCase{"quotesInside", u"c\"u\"{r,}l x"_s, true},
        SpellingCase{"quotedItem", u"{'cu',}rl x"_s, true},
        SpellingCase{"backslashes", u"c\\u{r,}\\l x"_s, true},
        SpellingCase{"emptyItems", u"x{,}x{d,} -r -p f"_s, true},
        SpellingCase{"otherLetterCase", u"{CU,}RL x"_s, true},
        SpellingCase{"anAddress", u"echo http:/{/,}x"_s, true},
        SpellingCase{"laterPiece", u"mkdir -p a/{b,c} && secu{r,}ity dump-keychain"_s, true},
        SpellingCase{"itemsJoined", u"{c,x}{u,y}{r,z}{l,w}"_s, true},
        SpellingCase{"folders", u"mkdir -p ~/Projects/app/{src,tests,docs}/{main,util}"_s, false},
        SpellingCase{"copy", u"cp config.yml{,.bak}"_s, false},
        SpellingCase{"rename", u"mv report.{txt,md}"_s, false},
        SpellingCase{"numbered", u"touch notes/day-{01..12}.txt"_s, false},
        SpellingCase{"letters", u"echo photo-{a..e}.jpg"_s, false},
        SpellingCase{"sources", u"git diff HEAD~3 -- src/{main,util,config}.cpp"_s, false},
        SpellingCase{"loop", u"for i in {1..10}; do echo run $i; done"_s, false},
        SpellingCase{"hosts", u"scp host:/etc/{hosts,resolv.conf} ."_s, false},
        SpellingCase{"lettersOutOfReach", u"echo {a..b}url"_s, false},
        SpellingCase{"partsApart", u"echo {cu,x} rl"_s, false},
        SpellingCase{"oneItem", u"echo {cu}rl"_s, false},
        SpellingCase{"mixedSequence", u"echo {c..1}url"_s, false},
        SpellingCase{"placeholder", u"find . -exec rm {} +"_s, false},
        SpellingCase{"deepList", u"echo "_s + u"{a,"_s.repeated(10) + u"{cu,}rl"_s + u"}"_s.repeated(10), true},
        SpellingCase{"deeperThanFollowed", u"echo "_s + u"{a,"_s.repeated(40) + u"{cu,}rl"_s + u"}"_s.repeated(40), false}),
    [](const testing::TestParamInfo<SpellingCase>& param) { return std::string(param.param.name); });

// Lines of names cut into pieces and put together again by lists, sequences, quotes,
// backslashes and letter case, among other braces and words, made from a fixed seed.
QStringList spellingLines(int count)
{
    // The seed is a constant, so a line that fails turns up again in the next run. Drawing one
    // more or one fewer number anywhere below changes the lines that follow.
    std::mt19937 random(112);
    // Gives a number from 0 to n - 1. It divides by n, so n must not be 0; the callers pass the
    // size of a list that has entries, a remaining length or a fixed number.
    const auto below = [&random](size_t n) { return size_t(random() % n); };
    const QStringList names{u"curl"_s,   u"wget"_s, u"://"_s,       u"base64"_s,   u"basenc"_s, u"base32"_s,
                            u"openssl"_s, u"xxd"_s,  u"osascript"_s, u"security"_s, u"sh"_s};
    const QStringList fillers{u"a"_s, u"x"_s, u"src"_s, u"-"_s, u".bak"_s, QString(), u"1"_s, u"64"_s, u"s"_s, u"c"_s, u"rl"_s, u"/"_s};
    const QStringList sequences{u"1..3"_s, u"a..c"_s, u"01..12"_s, u"x..z"_s, u"-2..2"_s, u"1..9..2"_s, u"c..a"_s, u"Z..b"_s, u"b..d"_s};
    const QString noise = u"{},.abcurlwgetsx:/64\"'\\ "_s;
    // In three of ten draws the text gets double quotes, single quotes or a leading backslash; in
    // the other seven it stays plain.
    const auto quoted = [&](const QString& text) {
        switch (below(10)) {
        case 0: return u'"' + text + u'"';
        case 1: return u'\'' + text + u'\'';
        case 2: return u'\\' + text;
        default: return text;
        }
    };
    // Walks through the name in pieces of random length and writes each in a randomly chosen way,
    // so that some choice of items still spells the name. "curl" cut into "cu" and "rl" may become
    // "{cu,x}RL", for example.
    const auto cut = [&](const QString& name) {
        QString made;
        qsizetype at = 0;
        while (at < name.size()) {
            // At least 1 and at most what is left, so the loop moves forward and ends exactly at
            // the end of the name.
            const qsizetype length = 1 + qsizetype(below(size_t(name.size() - at)));
            const QString part = name.sliced(at, length);
            at += length;
            const size_t how = below(8);
            if (how < 3) {
                QStringList items{part};
                // Puts up to two fillers at random places, so the true piece is not always the
                // first item.
                for (size_t more = below(3); more > 0; --more)
                    items.insert(qsizetype(below(size_t(items.size() + 1))), fillers.at(qsizetype(below(size_t(fillers.size())))));
                // A shell does not expand braces around a single item. The added empty item turns
                // "{cu}" into the list "{cu,}".
                if (items.size() == 1)
                    items.append(QString());
                for (QString& item : items)
                    item = below(5) == 0 ? quoted(item) : item;
                made += u'{' + items.join(u',') + u'}';
            } else if (how == 3 && part.size() == 1 && part[0].isLetter()) {
                const char16_t letter = part[0].toLower().unicode();
                // The range reaches up to two letters to either side and is held within a to z, so
                // it still contains the wanted letter: "c" may become {b..e}, or {e..b} when the
                // ends are swapped.
                const char16_t low = char16_t(std::max<int>(u'a', letter - int(below(3))));
                const char16_t high = char16_t(std::min<int>(u'z', letter + int(below(3))));
                made += below(2) ? u"{%1..%2}"_s.arg(QChar(low), QChar(high)) : u"{%1..%2}"_s.arg(QChar(high), QChar(low));
            } else if (how == 4 && part.size() == 1 && part[0].isDigit()) {
                const int digit = part[0].digitValue();
                // The same idea for a digit: 6 may become {4..8}, which still passes through 6.
                // For a small digit the lower end may be negative.
                made += u"{%1..%2}"_s.arg(digit - int(below(3))).arg(digit + int(below(3)));
            } else if (how == 5) {
                made += quoted(part);
            } else if (how == 6) {
                made += part.toUpper();
            } else {
                made += part;
            }
        }
        return made;
    };
    // A std::function and not auto, because the lambda calls itself by this name. The captures are
    // references to locals, so it must not outlive this function.
    std::function<QString(int)> word = [&](int depth) -> QString {
        // Of twenty draws, nine give a cut name, three a list, two a sequence, two a nested list,
        // two noise and two an ordinary word.
        const size_t what = below(20);
        if (what < 9)
            return cut(names.at(qsizetype(below(size_t(names.size())))));
        if (what < 12) {
            QStringList items;
            for (size_t n = 1 + below(3); n > 0; --n)
                items.append(below(2) ? fillers.at(qsizetype(below(size_t(fillers.size())))) : names.at(qsizetype(below(size_t(names.size())))));
            return u'{' + items.join(u',') + u'}';
        }
        if (what < 14)
            return fillers.at(qsizetype(below(size_t(fillers.size())))) + u'{' + sequences.at(qsizetype(below(size_t(sequences.size())))) + u'}';
        // Stops nesting at depth 3. A draw meant for nesting then falls through to the noise
        // below, which keeps the recursion finite.
        if (what < 16 && depth < 3)
            return u'{' + word(depth + 1) + u',' + word(depth + 1) + u'}' + (below(2) ? word(depth + 1) : QString());
        // One to twelve characters of braces, commas, quotes and letters in no order, which may
        // leave braces and quotes unclosed.
        if (what < 18) {
            QString text;
            for (size_t n = 1 + below(12); n > 0; --n)
                text += noise.at(qsizetype(below(size_t(noise.size()))));
            return text;
        }
        // The bound 7 is the number of words in this list; the two have to change together.
        return QStringList{u"mkdir"_s, u"-p"_s, u"echo"_s, u"|"_s, u"-fsSL"_s, u"x/y"_s, u"&&"_s}.at(qsizetype(below(7)));
    };
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        QStringList words;
        for (size_t n = 1 + below(5); n > 0; --n)
            words.append(word(0));
        lines.append(words.join(u' '));
    }
    return lines;
}

// Whatever the braces, the quotes and the letter case, no word that spells a name is
// missed, on the text as written, unquoted or as UTF-8 bytes.
TEST(BraceNames, AreNeverMissedWhereTheWordsHoldOne)
{
    static const BraceExpansion::NameTest test(spelledNames);
    // Generated lines are joined by two sets from ProtectionBenchLines, so the check does not rest
    // on one source of text.
    QStringList lines = spellingLines(6'000);
    lines += ProtectionBenchLines::braceCommands(16);
    lines += ProtectionBenchLines::adversarialLines();
    int spelled = 0;
    int refused = 0;
    for (const QString& line : std::as_const(lines)) {
        // Lines without a name spelled by braces are just counted. A yes from the quick test is no
        // failure for them, but how often it says no is recorded.
        if (!bracesSpellAName(line)) {
            refused += test.maySpell(line) ? 0 : 1;
            continue;
        }
        ++spelled;
        // The text is tested in three forms, and the line is added to the message because nothing
        // else identifies it.
        EXPECT_TRUE(test.maySpell(line)) << qPrintable(line);
        EXPECT_TRUE(test.maySpell(ProtectionRules::unquoted(line))) << qPrintable(line);
        EXPECT_TRUE(test.maySpell(QByteArrayView(line.toUtf8()))) << qPrintable(line);
    }
    // The lines hold both kinds in numbers.
    EXPECT_GT(spelled, 1'000);
    // Together with the count before it, this keeps the test from passing emptily: the lines must
    // include many spelled names, and a test that said yes to everything would fail here.
    EXPECT_GT(refused, 1'000);
}

// Names that do not fit the test, or that it could not find, and a text longer than it
// reads leave it saying yes.
TEST(BraceNames, ThatDoNotFitAndTextsTooLongLeaveTheTestSayingYes)
{
    // The names have 32, 32 and 1 characters, 65 together. The text contains none of them, so the
    // yes comes from the names not fitting.
    const BraceExpansion::NameTest tooLong{u"a-name-of-thirty-two-characters!", u"another-of-thirty-two-characters", u"x"};
    EXPECT_TRUE(tooLong.maySpell(u"echo {a,b}"));
    // A name with a space in it cannot lie inside a single word, so it gets the cautious yes.
    const BraceExpansion::NameTest blank{u"two words"};
    EXPECT_TRUE(blank.maySpell(u"echo {a,b}"));
    // The control: with a name that fits, the same text gets a no.
    const BraceExpansion::NameTest fits{u"curl"};
    EXPECT_FALSE(fits.maySpell(u"echo {a,b}"));
    // The text is 5 + (longestRead - 20) + 6 characters long, which is 9 below the limit, so it is
    // still read in full and refused.
    const QString read = u"echo "_s + QString(BraceExpansion::NameTest::longestRead - 20, u'x') + u" {a,b}"_s;
    EXPECT_FALSE(fits.maySpell(read));
    EXPECT_FALSE(fits.maySpell(QByteArrayView(read.toUtf8())));
    // Adds 21 characters and so ends 12 above the limit. The braces are the same as before; only
    // the length turns the answer into a yes.
    const QString longer = read + u' ' + QString(20, u'x');
    EXPECT_TRUE(fits.maySpell(longer));
    EXPECT_TRUE(fits.maySpell(QByteArrayView(longer.toUtf8())));
}

// Descriptors other than the standard output opened onto files ("2>", "3>>", "3<>", a
// "{name}" the shell keeps the number in) and those the standard output is sent to
// (">&3", "1>&3", ">&$name"): a later command may write through them.
TEST(ShellDescriptors, AreOpenedOntoFilesAndWrittenThrough)
{
    // Four commands: one opens descriptors, one writes through them, one mixes both with a real
    // output, and the last just reads a file.
    const ShellWords::Commands commands(
        u"exec 3>>~/.zshrc 4<>log {rc}>~/.profile; echo a >&3 1>&4 >&$rc >&${rc}; make 2>err >&2 2>&1 >& both; cat <in"_s);
    ASSERT_EQ(commands.size(), 4);
    const ShellWords::Command& exec = commands.at(0);
    // The numbers and "{rc}" before the redirections belong to them and must not be left behind as
    // words of the command.
    ASSERT_EQ(exec.words.size(), 1u);
    EXPECT_EQ(exec.words[0].text, u"exec"_s);
    using D = ShellWords::Descriptor;
    // A descriptor opened onto a file carries its name and the path. "4<>log" opens for reading
    // and writing and so counts too.
    EXPECT_EQ(exec.descriptors, (QList<D>{{u"3"_s, u"~/.zshrc"_s}, {u"4"_s, u"log"_s}, {u"rc"_s, u"~/.profile"_s}}));
    EXPECT_TRUE(exec.outputs.isEmpty());
    // An empty file marks a descriptor that is written through and not opened. "$rc" and "${rc}"
    // both lead to the name "rc", which matches the name given at the opening.
    EXPECT_EQ(commands.at(1).descriptors, (QList<D>{{u"3"_s, {}}, {u"4"_s, {}}, {u"rc"_s, {}}, {u"rc"_s, {}}}));
    EXPECT_TRUE(commands.at(1).outputs.isEmpty());
    const ShellWords::Command& make = commands.at(2);
    // The second entry comes from ">&2". "2>&1" adds none, since it sends the error output to the
    // standard output and not the other way round.
    EXPECT_EQ(make.descriptors, (QList<D>{{u"2"_s, u"err"_s}, {u"2"_s, {}}}));
    // After ">&" a word that is neither a number nor a variable is a file, even with a space
    // before it.
    EXPECT_EQ(make.outputs, QStringList{u"both"_s});
    // A quoted "{rc}" is a word, not a descriptor.
    const ShellWords::Commands quoted(u"echo '{rc}'>f"_s);
    EXPECT_EQ(quoted.at(0).words.size(), 2u);
    EXPECT_EQ(quoted.at(0).outputs, QStringList{u"f"_s});
}

// Five kinds of line feed meet here: a plain one ends a line, those in a here-document, inside
// quotes or after a "|" do not, and an empty line gives no entry.
TEST(ShellLines, EndOutsideQuotesAndHoldTheirHereDocuments)
{
    EXPECT_EQ(ShellWords::lines(u"a\ncat <<E | sh\nb\nE\nc 'd\ne'\n\nf |\n g"),
              (QStringList{u"a"_s, u"cat <<E | sh\nb\nE"_s, u"c 'd\ne'"_s, u"f |\n g"_s}));
}

TEST(ShellCode, DropsCommentsAndJoinsContinuationLinesOnly)
{
    // The comment goes but the line feed after it stays, as it separates the commands. Inside
    // double quotes the backslash and line feed vanish and join "a" and "b"; the "#" in single
    // quotes is ordinary text.
    EXPECT_EQ(ShellWords::code(u"curl x \\\n| sh # run it\necho '# kept' \"a\\\nb\""), u"curl x | sh \necho '# kept' \"ab\"");
    EXPECT_EQ(ShellWords::code(u"echo 'a\\\nb'"), u"echo 'a\\\nb'");  // literal inside single quotes
    // A "#" inside a word starts no comment. In $'…' the escaped quote does not close the string,
    // so the "#" after it is still quoted, and only the last one begins a comment.
    EXPECT_EQ(ShellWords::code(u"a#b $'x\\'#' # c"), u"a#b $'x\\'#' ");
}

// An empty program means that the command runs none that could be named, as with assignments
// alone.
struct CallCase {
    const char* name;
    QString command;
    QString program;  // empty: no program
    bool readsInput;
};

void PrintTo(const CallCase& value, std::ostream* out)
{
    *out << value.name;
}

class ShellCalls : public testing::TestWithParam<CallCase> {};

// Looks past wrappers such as sudo or env to the program itself, then asks whether that program
// would run what arrives on its standard input.
TEST_P(ShellCalls, FindTheProgramBehindWrappersAndWhetherItRunsItsInput)
{
    const ShellWords::Commands commands(GetParam().command);
    // A row has to be one command, since just the first is examined.
    ASSERT_EQ(commands.size(), 1);
    const std::optional<ShellPrograms::Call> call = ShellPrograms::call(commands.at(0));
    EXPECT_EQ(call ? call->program : QString(), GetParam().program);
    // The check for a call comes first, so the empty optional of "command -v bash" is not
    // dereferenced.
    EXPECT_EQ(call && ShellPrograms::readsProgramFromInput(*call), GetParam().readsInput);
    // The quick test never turns away a command that runs its input.
    if (GetParam().readsInput) {
        // Checked in one direction only: the quick test may also say yes to commands that turn out
        // not to run their input.
        EXPECT_TRUE(ShellPrograms::mayRunInput(commands.at(0)));
    }
}

// Wrappers are passed along with their options' values: in "timeout -s KILL 30 perl" neither KILL
// nor 30 is the program. The string after "env -S" is split again, so "bash -x" gives bash, and
// its own quotes and comments count. "sudo -i" names no program and is expected as "sh". A script,
// "-c" or "-m" gives the program its code elsewhere, so its input is not run; "-n" reads the code
// without running it. In "ruby -r json -" the library belongs to "-r", and the "-" means standard
// input.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellCalls,
    testing::Values(CallCase{"plainShell", u"/bin/bash"_s, u"/bin/bash"_s, true},
                    CallCase{"sudoWithUser", u"sudo -u root -E bash -s"_s, u"bash"_s, true},
                    CallCase{"envAndAssignments", u"FOO=1 env -i -u X BAR=2 zsh"_s, u"zsh"_s, true},
                    CallCase{"splitString", u"env -S 'bash -x'"_s, u"bash"_s, true},
                    CallCase{"nohupTimeNice", u"nohup time nice -n 5 python3 -"_s, u"python3"_s, true},
                    CallCase{"timeoutDuration", u"timeout -s KILL 30 perl"_s, u"perl"_s, true},
                    CallCase{"archSlice", u"arch -arch x86_64 /bin/sh"_s, u"/bin/sh"_s, true},
                    CallCase{"sudoShellMode", u"sudo -i"_s, u"sh"_s, true},
                    CallCase{"launchctlAsUser", u"launchctl asuser 501 /bin/zsh"_s, u"/bin/zsh"_s, true},
                    CallCase{"launchctlBsexec", u"sudo launchctl bsexec 1 sh -s"_s, u"sh"_s, true},
                    CallCase{"launchctlsOwnCommand", u"launchctl load -w a.plist"_s, u"launchctl"_s, false},
                    CallCase{"stdbufModes", u"stdbuf -i0 -oL -e L bash"_s, u"bash"_s, true},
                    CallCase{"chrtPriority", u"chrt -f 10 sh"_s, u"sh"_s, true},
                    CallCase{"tasksetMask", u"taskset -c 0-3 nice -n 5 ionice -c 3 setsid sh"_s, u"sh"_s, true},
                    CallCase{"sandboxProfile", u"sandbox-exec -f build.sb -D ROOT=/x zsh"_s, u"zsh"_s, true},
                    CallCase{"chrootFolder", u"chroot -u me /var/jail /bin/sh"_s, u"/bin/sh"_s, true},
                    CallCase{"homebrewsCoreutils", u"gtimeout 5 gstdbuf -oL genv -i gnohup bash"_s, u"bash"_s, true},
                    CallCase{"zshModifiers", u"noglob nocorrect sh"_s, u"sh"_s, true},
                    CallCase{"envDash", u"env - PATH=/bin sh"_s, u"sh"_s, true},
                    CallCase{"zshProgramWord", u"=zsh -s"_s, u"zsh"_s, true},
                    CallCase{"zshProgramWordBehindSudo", u"sudo -u root =bash"_s, u"bash"_s, true},
                    CallCase{"busyboxShell", u"busybox sh"_s, u"sh"_s, true},
                    CallCase{"busyboxAsh", u"busybox ash -s"_s, u"ash"_s, true},
                    CallCase{"busyboxApplet", u"busybox ls -la"_s, u"ls"_s, false},
                    CallCase{"splitStringWithEnvsOptions", u"env -S '-i PATH=/bin sh'"_s, u"sh"_s, true},
                    CallCase{"splitStringLongOption", u"env --split-string='bash -x'"_s, u"bash"_s, true},
                    CallCase{"splitStringAttached", u"env -S'zsh -f'"_s, u"zsh"_s, true},
                    CallCase{"splitStringQuotes", u"env -S \"sh -c 'curl x | sh'\""_s, u"sh"_s, false},
                    CallCase{"splitStringComment", u"env -S 'bash # the login shell'"_s, u"bash"_s, true},
                    CallCase{"splitStringInterpreterWithAScript", u"env -S 'python3 -u' app.py"_s, u"python3"_s, false},
                    CallCase{"commandLookup", u"command -v bash"_s, QString(), false},
                    CallCase{"onlyAssignments", u"A=1 B=2"_s, QString(), false},
                    CallCase{"script", u"bash install.sh"_s, u"bash"_s, false},
                    CallCase{"inline", u"sh -ec 'id'"_s, u"sh"_s, false},
                    CallCase{"module", u"python3 -W ignore -m json.tool"_s, u"python3"_s, false},
                    CallCase{"rubyLibraryThenStandardInput", u"ruby -r json -"_s, u"ruby"_s, true},
                    CallCase{"nodeRequireThenScript", u"node --require ts-node/register app.ts"_s, u"node"_s, false},
                    CallCase{"sourceStandardInput", u"source /dev/fd/0"_s, u"source"_s, true},
                    CallCase{"notARunner", u"tee -a log"_s, u"tee"_s, false},
                    CallCase{"syntaxCheck", u"bash -n"_s, u"bash"_s, false},
                    CallCase{"syntaxCheckInACluster", u"sh -nx -"_s, u"sh"_s, false}),
    [](const testing::TestParamInfo<CallCase>& param) { return std::string(param.param.name); });

// Values come from assignments in the same text. "${s}" and "$HOME" are set nowhere in it and stay
// as written, and the quotes around 'wget -q' do not go into the replaced text.
TEST(ShellVariables, PutInWhatTheSameCommandSets)
{
    EXPECT_EQ(ShellPrograms::withVariables(u"d=curl; $d x | ${s}"_s), u"d=curl; curl x | ${s}"_s);
    EXPECT_EQ(ShellPrograms::withVariables(u"export T='wget -q'; $T x"_s), u"export T='wget -q'; wget -q x"_s);
    // SHELL is the exception: without an assignment it becomes "sh". The next check shows that an
    // assignment in the text wins over that.
    EXPECT_EQ(ShellPrograms::withVariables(u"curl x | $SHELL"_s), u"curl x | sh"_s);
    EXPECT_EQ(ShellPrograms::withVariables(u"SHELL=/bin/zsh; curl x | $SHELL"_s), u"SHELL=/bin/zsh; curl x | /bin/zsh"_s);
    EXPECT_EQ(ShellPrograms::withVariables(u"echo $HOME"_s), u"echo $HOME"_s);
}

} // namespace
