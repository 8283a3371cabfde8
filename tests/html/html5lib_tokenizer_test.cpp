// Runs the html5lib tokenizer suite against the tokenizer's full token stream.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringDecoder>
#include <map>
#include <set>
#include <string>

#include "html/html_tokenizer.h"

namespace tarvilon {
namespace {

// Collects tokens in the suite's own JSON shape, with adjacent character tokens joined.
class JsonTokenRecorder final : public HtmlTokenSink {
  public:
    // Complete only after the end of the file has been reported, since trailing text waits in
    // `_pending` until then.
    QJsonArray tokens;

    void on_start_tag(const HtmlStartTag& tag) override {
        // Text gathered before this tag has to go in first, or the tokens would change order. The
        // other handlers flush for the same reason.
        flush();
        // A JSON object keeps its keys sorted, so the order in which attributes were written is
        // not compared.
        QJsonObject attributes;
        for (const auto& a : tag.attributes)
            attributes.insert(QString::fromStdString(a.name), QString::fromStdString(a.value));
        QJsonArray t{"StartTag", text(tag.name), attributes};
        // The suite adds a fourth element only for a self-closing tag; a `false` here would make
        // every other start tag differ.
        if (tag.self_closing) t.append(true);
        tokens.append(t);
    }
    void on_end_tag(const HtmlEndTag& tag) override {
        flush();
        tokens.append(QJsonArray{"EndTag", text(tag.name)});
    }
    // Bytes are joined before they are decoded, so a character whose UTF-8 bytes came in two calls
    // would still be read whole.
    void on_characters(std::string_view data) override { _pending.append(data); }
    void on_comment(std::string_view data) override {
        flush();
        tokens.append(QJsonArray{"Comment", text(data)});
    }
    void on_doctype(const HtmlDoctype& d) override {
        flush();
        // A missing part becomes JSON null and an empty one becomes `""`; the suite tells the two
        // apart.
        auto optional = [](const std::optional<std::string_view>& v) {
            return v ? QJsonValue(text(*v)) : QJsonValue(QJsonValue::Null);
        };
        // The suite's last element says that the doctype is correct, the opposite of
        // `force_quirks`.
        tokens.append(QJsonArray{"DOCTYPE", optional(d.name), optional(d.public_id),
                                 optional(d.system_id), !d.force_quirks});
    }
    void on_end_of_file() override { flush(); }

  private:
    static QString text(std::string_view s) {
        // A leading U+FEFF is text here, not a byte order mark.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    }
    void flush() {
        // Handlers flush whether or not text came before, so without this two tags in a row would
        // get an empty Character token between them.
        if (_pending.empty()) return;
        tokens.append(QJsonArray{"Character", text(_pending)});
        _pending.clear();
    }
    std::string _pending;
};

// Replaces each \uHHHH with that UTF-16 unit (tests marked doubleEscaped).
QString unescape(const QString& s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 5 < s.size() && s[i + 1] == 'u') {
            bool ok = false;
            const ushort unit = s.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out.append(QChar(unit));
                i += 5;
                continue;
            }
        }
        out.append(s[i]);
    }
    return out;
}

// Walks the value recursively, since strings sit inside arrays and attribute objects. Object keys
// are attribute names and are unescaped too; booleans and nulls come back unchanged.
QJsonValue unescape_all(const QJsonValue& v) {
    if (v.isString()) return unescape(v.toString());
    if (v.isArray()) {
        QJsonArray out;
        for (const auto& item : v.toArray()) out.append(unescape_all(item));
        return out;
    }
    if (v.isObject()) {
        QJsonObject out;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(unescape(it.key()), unescape_all(it.value()));
        return out;
    }
    return v;
}

bool has_lone_surrogate(const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A high unit followed by a low one is a whole character, and both are stepped over.
        // Without the extra step the low half would be taken for a lone one at the next turn. D83D
        // DE00 passes, while DE00 D83D is reported at its first unit.
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (s[i].isSurrogate()) return true;
    }
    return false;
}

// The recorder joins neighbouring text, so the expected tokens need the same shape: Character `a`
// and Character `b` become one Character `ab`.
QJsonArray coalesce(const QJsonArray& tokens) {
    QJsonArray out;
    for (const auto& t : tokens) {
        const QJsonArray a = t.toArray();
        if (a[0] == "Character" && !out.isEmpty() && out.last().toArray()[0] == "Character") {
            QJsonArray last = out.last().toArray();
            last[1] = last[1].toString() + a[1].toString();
            // `last` is a copy of the stored element, so the joined text must be written back.
            out[out.size() - 1] = last;
        } else {
            out.append(a);
        }
    }
    return out;
}

std::optional<HtmlTextState> state_named(const QString& name) {
    static const std::map<QString, HtmlTextState> states = {
        {"Data state", HtmlTextState::data},
        {"PLAINTEXT state", HtmlTextState::plaintext},
        {"RCDATA state", HtmlTextState::rcdata},
        {"RAWTEXT state", HtmlTextState::rawtext},
        {"Script data state", HtmlTextState::script_data},
        {"CDATA section state", HtmlTextState::cdata_section},
    };
    const auto it = states.find(name);
    // An unknown state name makes the test fail at its assertion instead of running in a wrong
    // state.
    if (it == states.end()) return std::nullopt;
    return it->second;
}

// Files and cases left out, and why.
const std::map<QString, const char*> EXCLUDED_FILES = {
    // Expects the tweaks for coercing a DOM into an XML infoset, which no tokenizer makes.
    {"xmlViolation.test", "infoset coercion"},
};
// The tokenizer reads UTF-8, where a lone surrogate cannot be written (its bytes read as
// U+FFFD, as the anchor tests check). These cases feed one, so they do not apply.
const std::set<QString> LONE_SURROGATE_CASES = {
    "Invalid Unicode character U+DFFF",
    "Invalid Unicode character U+D800",
    "Invalid Unicode character U+DFFF with valid preceding character",
    "Invalid Unicode character U+D800 with valid following character",
};

// A sink that reads only some attributes: here those whose name has an even length.
bool wants_even_named(std::string_view, std::string_view attribute_name) {
    // The length is in bytes: `href` (4) is wanted, `class` (5) is not. The tag name plays no
    // part, which is why the expected tokens can be filtered with an empty one.
    return attribute_name.size() % 2 == 0;
}

// The expected tokens as such a sink receives them: without the other attributes.
QJsonArray without_unwanted_attributes(const QJsonArray& tokens) {
    QJsonArray out;
    for (const auto& t : tokens) {
        QJsonArray a = t.toArray();
        if (a[0] == "StartTag") {
            QJsonObject attributes = a[2].toObject();
            // `erase` already returns the next attribute, so the iterator advances by itself only
            // when one is kept.
            for (auto it = attributes.begin(); it != attributes.end();) {
                // Converted to UTF-8 so that the length is counted as the predicate counts it for
                // the tokenizer; `é` is one UTF-16 unit but two bytes. The array must stay alive
                // while the view into it is used.
                const QByteArray name = it.key().toUtf8();
                if (wants_even_named({}, std::string_view(name.data(), name.size())))
                    ++it;
                else
                    it = attributes.erase(it);
            }
            // `attributes` was taken out as a copy, so the token keeps the unwanted ones until it
            // is replaced here.
            a[2] = attributes;
        }
        out.append(a);
    }
    return out;
}

// A sink that takes only some tags: here those whose name has an even length.
bool wants_even_tag(std::string_view name, bool) { return name.size() % 2 == 0; }

// The expected tokens as such a sink receives them: without the other tags.
QJsonArray without_unwanted_tags(const QJsonArray& tokens) {
    QJsonArray out;
    for (const auto& t : tokens) {
        const QJsonArray a = t.toArray();
        if (a[0] == "StartTag" || a[0] == "EndTag") {
            const QByteArray name = a[1].toString().toUtf8();
            if (!wants_even_tag(std::string_view(name.data(), name.size()), a[0] == "EndTag"))
                continue;
        }
        out.append(a);
    }
    // Dropping a tag can leave two texts side by side. For `a<b>c` the tag `b` has an odd length
    // and goes, and the recorder, which never saw it, holds one Character `ac`.
    return coalesce(out);
}

// The parameter is the name of one suite file, so each file is a test of its own.
class Html5libTokenizerSuite : public ::testing::TestWithParam<QString> {};

TEST_P(Html5libTokenizerSuite, TokenStreamMatches) {
    QFile file(QString(HTML5LIB_TOKENIZER_DIR) + "/" + GetParam());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << GetParam().toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray cases = doc.object().value("tests").toArray();
    // A missing or misnamed `tests` member reads as an empty array, which would otherwise pass
    // without a single comparison.
    ASSERT_FALSE(cases.isEmpty());
    int run = 0;
    for (const auto& value : cases) {
        const QJsonObject test = value.toObject();
        const bool double_escaped = test.value("doubleEscaped").toBool();
        const QString input = double_escaped ? unescape(test.value("input").toString())
                                             : test.value("input").toString();
        // Unescaping comes before joining, and covers the expected output as well as the input.
        const QJsonArray expected = coalesce(
            (double_escaped ? unescape_all(test.value("output")) : test.value("output")).toArray());
        if (has_lone_surrogate(input)) {
            // Only listed cases may be skipped: a new one with a lone surrogate fails here until
            // it is added to the list.
            EXPECT_TRUE(LONE_SURROGATE_CASES.count(test.value("description").toString()))
                << test.value("description").toString().toStdString();
            continue;
        }
        QStringList states;
        for (const auto& s : test.value("initialStates").toArray()) states << s.toString();
        // Cases that name no initial state start in the data state; the others run once for each
        // state they name.
        if (states.isEmpty()) states << "Data state";
        const std::string utf8 = input.toStdString();
        for (const QString& state_name : states) {
            const auto state = state_named(state_name);
            ASSERT_TRUE(state) << state_name.toStdString();
            // Every call builds a fresh recorder and tokenizer, so nothing carries over between
            // option sets. The tag filter, state and last start tag are all set before `run`.
            const auto tokens = [&](HtmlTokenizer::Options options) {
                JsonTokenRecorder recorder;
                HtmlTokenizer tokenizer(recorder, options);
                tokenizer.set_tags_filtered(options.wants_tag != nullptr);
                tokenizer.switch_to(*state);
                // In RCDATA, RAWTEXT and script data an end tag counts only if its name matches
                // the last start tag. A case that begins in such a state has had no start tag, so
                // it supplies the name.
                if (test.contains("lastStartTag"))
                    tokenizer.set_last_start_tag(
                        test.value("lastStartTag").toString().toStdString());
                tokenizer.run(utf8);
                return recorder.tokens;
            };
            ++run;
            // Comparing compact JSON text lets a failure print both token streams.
            const auto json = [](const QJsonArray& a) {
                return QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
            };
            EXPECT_EQ(json(tokens({})), json(expected))
                << test.value("description").toString().toStdString() << " ["
                << state_name.toStdString() << "] input: " << json(QJsonArray{input});
            // Attributes nobody reads are left out and their values stepped over, not
            // tokenized: nothing else may change.
            EXPECT_EQ(json(tokens({.wants_attribute = wants_even_named})),
                      json(without_unwanted_attributes(expected)))
                << "only some attributes wanted: "
                << test.value("description").toString().toStdString() << " ["
                << state_name.toStdString() << "] input: " << json(QJsonArray{input});
            // Tags nobody takes are stepped over, attributes and all: the rest stays.
            EXPECT_EQ(json(tokens({.wants_tag = wants_even_tag})),
                      json(without_unwanted_tags(expected)))
                << "only some tags wanted: " << test.value("description").toString().toStdString()
                << " [" << state_name.toStdString() << "] input: " << json(QJsonArray{input});
        }
    }
    // Fails a file in which every case was skipped.
    EXPECT_GT(run, 0);
}

QStringList suite_files() {
    QStringList files;
    // The excluded names are matched whole, with their `.test` ending.
    for (const QString& name : QDir(HTML5LIB_TOKENIZER_DIR).entryList({"*.test"}, QDir::Files))
        if (!EXCLUDED_FILES.count(name)) files << name;
    return files;
}

INSTANTIATE_TEST_SUITE_P(Html5lib, Html5libTokenizerSuite, ::testing::ValuesIn(suite_files()),
                         [](const auto& suite_file) {
                             // GoogleTest allows no dots in test names, so only the part before
                             // the first one is used: `xyz.test` becomes `xyz`. Names must also be
                             // unique, so two files may not share that part.
                             return suite_file.param.section('.', 0, 0).toStdString();
                         });

}  // namespace
}  // namespace tarvilon
