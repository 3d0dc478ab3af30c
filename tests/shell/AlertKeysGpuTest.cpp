#include "LiveWindows.h"
#include "XInput.h"

#include "disk/AnalyzeViewModel.h"
#include "platform/SafeRemoval.h"
#include "shared/FileNode.h"

#include "FixtureFiles.h"
#include "Waits.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <ostream>
#include <string>

namespace {

using namespace Qt::StringLiterals;

// One alert of the rooms shown in a live window of either shell with one button, and
// whether that button's work was done. Made before the windows, so that what the alert
// is about goes after the room that shows it.
class AlertInWindow {
public:
    virtual ~AlertInWindow() = default;
    // Shows the alert; false when it never showed.
    virtual bool open(LiveWindows& live) = 0;
    // An item of the alert's that shows while it stands.
    virtual QString shownItem() const = 0;
    // The alert's one button did its work, and nothing else was done.
    virtual bool answered() const = 0;
};

// Moves nothing: every move to the Trash fails as across file systems.
class RefusingRemover final : public SafeRemoving {
public:
    Fallible<QString> moveToTrash(const RemovalTarget&) override { return Failure::fromErrno(EXDEV); }
    Fallible<TrashEmptying::Removed> deleteForGood(const RemovalTarget&) override { return Failure::fromErrno(EPERM); }
};

bool waitForRoom(LiveWindows& live, BrimvelModule module, const QString& view, QQuickItem** room)
{
    live.model()->select(module);
    return QTest::qWaitFor([&] { return (*room = live.roomView()) && (*room)->objectName() == view; }, Waits::patient);
}

bool waitForShown(LiveWindows& live, const QString& name)
{
    return QTest::qWaitFor([&] { return LiveWindows::findIn(live.main()->contentItem(), name, true) != nullptr; },
                           Waits::patient);
}

// The Disk room's alert of a failed move ("Couldn't move it to the Trash", OK).
class DiskFailureAlert final : public AlertInWindow {
public:
    DiskFailureAlert()
    {
        m_ready = FixtureFiles::write(m_folder.filePath(u"notes.txt"_s), QByteArray(64 * 1024, 'n'));
        AnalyzeViewModel::Deps deps;
        deps.core.remover = &m_remover;
        const QString home = m_folder.path();
        deps.core.homePath = [home] { return home; };
        m_disk = std::make_unique<AnalyzeViewModel>(deps);
    }

    bool open(LiveWindows& live) override
    {
        QQuickItem* room = nullptr;
        if (!m_ready || !waitForRoom(live, BrimvelModule::analyze, u"analyzeView"_s, &room))
            return false;
        room->setProperty("viewModel", QVariant::fromValue<QObject*>(m_disk.get()));
        QCoro::waitFor(m_disk->core().scan());
        QObject* notes = nullptr;
        for (QObject* child : m_disk->children()) {
            if (child->property("name").toString() == u"notes.txt")
                notes = child;
        }
        if (!notes)
            return false;
        m_disk->requestTrash(notes);
        m_disk->confirmTrash();
        return QTest::qWaitFor([&] { return m_disk->hasTrashError(); },
                               Waits::patient) && waitForShown(live, shownItem());
    }
    QString shownItem() const override { return u"failureMessage"_s; }
    bool answered() const override
    {
        return !m_disk->hasTrashError() && QFileInfo::exists(m_folder.filePath(u"notes.txt"_s));
    }

private:
    QTemporaryDir m_folder;
    bool m_ready = false;
    RefusingRemover m_remover;
    std::unique_ptr<AnalyzeViewModel> m_disk;
};

// An alert of the Protection room over its findings (FindingsProtectionRoom), whose view
// model records what the alert answered.
class ProtectionAlert : public AlertInWindow {
public:
    bool open(LiveWindows& live) override
    {
        QQuickItem* room = nullptr;
        if (!waitForRoom(live, BrimvelModule::protection, u"protectionView"_s, &room))
            return false;
        m_model = dynamic_cast<FakeProtectionViewModel*>(room->property("model").value<QObject*>());
        if (!m_model)
            return false;
        show(*m_model);
        m_model->calls.clear();
        return waitForShown(live, shownItem());
    }
    bool answered() const override { return m_model && m_model->calls == QStringList{answer()}; }

protected:
    virtual void show(FakeProtectionViewModel& model) = 0;
    virtual QString answer() const = 0;

private:
    FakeProtectionViewModel* m_model = nullptr;
};

// "This item can't be removed here" for a launch agent this machine cannot stop (Close).
class CannotRemoveSheet final : public ProtectionAlert {
    QString shownItem() const override { return u"removeTitle"_s; }
    QString answer() const override { return u"cancelRemove"_s; }
    void show(FakeProtectionViewModel& model) override
    {
        model.inputs.cannotDisable = true;
        for (const ProtectionFinding& finding : std::as_const(model.inputs.mergedReportFindings)) {
            if (finding.source().as<ProtectionSource::LaunchItem>())
                model.requestRemove(finding.id());
        }
    }
};

// The outcome of a removed file's disk image that could not be ejected (OK).
class DiskImageOutcome final : public ProtectionAlert {
    QString shownItem() const override { return u"diskImageTitle"_s; }
    QString answer() const override { return u"answerDiskImage false"_s; }
    void show(FakeProtectionViewModel& model) override
    {
        model.inputs.ejected = true;
        model.inputs.offersDiskImageTrash = false;
        model.inputs.ejectedAlertTitle = u"Evil.dmg could not be ejected."_s;
        model.update();
    }
};

// Every modal sheet and alert the rooms declare: by the QML type that makes it (its
// file under Brimvel/), or by its file and id where a view declares one inline. Those
// that can show one button alone are opened in the window below and answered on the
// keyboard; the others name the buttons that always stand together.
struct AlertKind {
    const char* source;
    const char* name;  // of its test cases
    const char* buttons;
    std::unique_ptr<AlertInWindow> (*make)();  // null: never one button alone
};

template <typename Alert>
std::unique_ptr<AlertInWindow> made()
{
    return std::make_unique<Alert>();
}

const AlertKind alertKinds[] = {
    {"design/LuminousConfirmation.qml", "Confirmation", "Cancel and its action, or Cancel and Protected Items… while removals are held",
     nullptr},
    {"disk/AnalyzeView.qml#failureAlert", "DiskFailure", "OK", &made<DiskFailureAlert>},
    {"protection/room/ProtectionDiskImageAlert.qml", "DiskImage", "Keep and Move to Trash, or OK alone", &made<DiskImageOutcome>},
    {"protection/room/ProtectionRemoveSheet.qml", "CannotRemove", "Cancel and Remove, or Close alone where it cannot be removed here",
     &made<CannotRemoveSheet>},
    {"protection/room/ProtectionWhatToDoSheet.qml", "WhatToDo", "Open Passwords and Done", nullptr},
};

// The modal sheets and alerts declared in the QML files under `sources`, as alertKinds
// names them: each type whose file makes a modal popup (a popup with "modal: true", or a
// type made on such a type) that a file declares, and each modal popup declared inline.
QStringList declaredAlerts(const QString& sources)
{
    static const QRegularExpression rootType(uR"(^([A-Z][\w.]*)\s*\{)"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression nested(uR"(^( +)([A-Z][\w.]*)\s*\{)"_s, QRegularExpression::MultilineOption);
    const QSet<QString> popups{u"T.Popup"_s, u"Popup"_s, u"T.Dialog"_s, u"Dialog"_s};

    struct File {
        QString relative;
        QString text;
        QString root;
    };
    QHash<QString, File> files;  // by type name
    QDirIterator it(sources, {u"*.qml"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        File file{path.mid(sources.size() + 1), QString::fromUtf8(FixtureFiles::read(path)), QString()};
        file.root = rootType.match(file.text).captured(1);
        files.insert(QFileInfo(path).completeBaseName(), file);
    }

    // The text of the block a declaration opens at `at`, down to its closing brace.
    const auto block = [](const QString& text, qsizetype at) {
        int depth = 0;
        for (qsizetype i = text.indexOf(u'{', at); i >= 0 && i < text.size(); ++i) {
            if (text[i] == u'{')
                ++depth;
            else if (text[i] == u'}' && --depth == 0)
                return text.mid(at, i - at + 1);
        }
        return text.mid(at);
    };
    // Set at the block's own level (one indent deeper than its declaration).
    const auto property = [](const QString& text, const QString& indent, const QString& name) {
        const QRegularExpression line(u"^"_s + indent + u"    "_s + name + uR"(:\s*(\S+))"_s,
                                      QRegularExpression::MultilineOption);
        return line.match(text).captured(1);
    };

    QSet<QString> modal;
    for (bool grew = true; grew;) {
        grew = false;
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            if (modal.contains(file.key()))
                continue;
            const bool popup = popups.contains(file->root) && property(file->text, QString(), u"modal"_s) == u"true";
            if (popup || modal.contains(file->root)) {
                modal.insert(file.key());
                grew = true;
            }
        }
    }

    QSet<QString> found;
    for (const File& file : std::as_const(files)) {
        for (auto match = nested.globalMatch(file.text); match.hasNext();) {
            const QRegularExpressionMatch declaration = match.next();
            const QString type = declaration.captured(2);
            if (modal.contains(type)) {
                found.insert(files.value(type).relative);
            } else if (popups.contains(type)) {
                const QString text = block(file.text, declaration.capturedStart(2));
                const QString indent = declaration.captured(1);
                if (property(text, indent, u"modal"_s) == u"true")
                    found.insert(file.relative + u'#' + property(text, indent, u"id"_s));
            }
        }
    }
    QStringList sorted(found.cbegin(), found.cend());
    sorted.sort();
    return sorted;
}

// Every modal sheet and alert a room declares is one of alertKinds: a new one fails here
// until it is named there, and opened and answered below when it can show one button.
TEST(AlertCensus, EveryModalSheetOfTheRoomsIsKnown)
{
    const QString sources = QDir::cleanPath(QStringLiteral(BRIMVEL_TEST_FIXTURES "/../../Brimvel"));
    QStringList known;
    for (const AlertKind& kind : alertKinds)
        known.append(QString::fromUtf8(kind.source));
    known.sort();
    EXPECT_EQ(declaredAlerts(sources), known);
}

// The census reads a new kind where it is declared: a type made on a modal popup, a type
// made on such a type, and a modal popup declared inline; a popup that is no sheet (a
// menu, a tooltip) and a type only made on, never declared, are none.
TEST(AlertCensus, FindsEachWayToDeclareOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&folder](const QString& name, const QByteArray& text) {
        ASSERT_TRUE(FixtureFiles::write(folder.filePath(name), text));
    };
    write(u"a/Sheet.qml"_s, "import QtQuick\nT.Popup {\n    id: sheet\n    modal: true\n}\n");
    write(u"a/NamedSheet.qml"_s, "Sheet {\n    id: named\n}\n");
    write(u"a/Menu.qml"_s, "T.Popup {\n    modal: false\n    Item {\n        modal: true\n    }\n}\n");
    write(u"b/View.qml"_s,
          "Item {\n    NamedSheet {\n        id: one\n    }\n    Menu {\n    }\n"
          "    T.Popup {\n        id: inline\n        Item {\n            id: inner\n        }\n        modal: true\n    }\n"
          "    T.Popup {\n        id: tip\n    }\n}\n");
    EXPECT_EQ(declaredAlerts(folder.path()), (QStringList{u"a/NamedSheet.qml"_s, u"b/View.qml#inline"_s}));
}

struct AlertKeyCase {
    const AlertKind* alert;
    bool classic;
    const char* key;  // the X key name
};

void PrintTo(const AlertKeyCase& value, std::ostream* out)
{
    *out << value.alert->source << (value.classic ? " classic " : " consumer ") << value.key;
}

// Each alert that can show one button, in the window of either shell, answered on the
// keyboard of the test's X server: Return, the keypad's Enter and Space do what its one
// button does, and the alert goes. Before the mend Protection's "This item can't be
// removed here" stayed after each of them (only Escape or a click closed it).
class AlertKeysOnTheServer : public testing::TestWithParam<AlertKeyCase> {};

TEST_P(AlertKeysOnTheServer, CloseTheOneButtonAlert)
{
    XInput input;
    ASSERT_TRUE(input.isOpen()) << "no X server with XTEST at $DISPLAY";
    const std::unique_ptr<AlertInWindow> alert = GetParam().alert->make();

    LiveWindows live(GetParam().classic);
    ASSERT_TRUE(live.open());
    ASSERT_TRUE(alert->open(live)) << "the alert never showed";
    QTest::qWait(100);

    ASSERT_TRUE(input.chord({QString::fromUtf8(GetParam().key)}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert->answered(); },
                                Waits::patient)) << GetParam().key << " left the alert";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !LiveWindows::findIn(live.main()->contentItem(), alert->shownItem(), true); }, Waits::patient));
}

std::vector<AlertKeyCase> keyCases()
{
    std::vector<AlertKeyCase> cases;
    for (const AlertKind& kind : alertKinds) {
        if (!kind.make)
            continue;
        for (const bool classic : {false, true}) {
            for (const char* key : {"Return", "KP_Enter", "space"})
                cases.push_back({&kind, classic, key});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Keys, AlertKeysOnTheServer, testing::ValuesIn(keyCases()),
                         [](const testing::TestParamInfo<AlertKeyCase>& keyCase) {
                             std::string name = keyCase.param.alert->name;
                             name += keyCase.param.classic ? "Classic" : "Consumer";
                             for (const char* c = keyCase.param.key; *c; ++c) {
                                 if (*c != '_')
                                     name += *c;
                             }
                             return name;
                         });

} // namespace
