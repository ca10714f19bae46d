/*
 * Scans the C++ sources as plain text and fails when a coroutine under src/presentation reads a
 * raw Qt object pointer after a co_await. The first test reads the class heads of all of src into
 * QtClasses, then passes the presentation texts through findingsIn. There codeOnly blanks comments
 * and literals, coroutinesIn cuts out coroutine bodies by matching braces, and faultsOf compares
 * the positions of names with those of awaits. Blanking keeps lengths unchanged, so an offset
 * found in one step still holds in the next. Each finding must fit an entry in the exceptions
 * table, and each entry must be used. The second test runs short snippets with known answers
 * through the same functions.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

// A source rule, read like a lint: no coroutine in the presentation layer keeps a raw pointer to a
// widget or other object across an await. Only a task bound to that object (BoundTask, whose frame
// never resumes once the object is gone) or a QPointer read after every await may touch it; and a
// bound coroutine keeps no guard of its own object, so that a reader sees at once which code is bound.
namespace vemlok {
namespace {

// The project's folder, as the build names it: the rule holds from whatever folder the tests run in.
QString projectFolder() {
    // The macro has to be a string literal, as QStringLiteral builds its data at compile time.
    return QStringLiteral(VEMLOK_SOURCE_DIR);
}

// The text with comments, string literals and character literals blanked out; positions and line
// breaks stay where they were.
QString codeOnly(const QString& text) {
    // Decisions are taken on the untouched text and just the copy is blanked, so a blanked
    // character cannot change how a later one is read.
    QString code = text;
    const auto blank = [&code](qsizetype from, qsizetype to) {
        // The check against the size is needed because an end may lie beyond the text: an unclosed
        // literal whose last character is a backslash moves the scan two places on.
        for (qsizetype i = from; i < to && i < code.size(); ++i)
            if (code[i] != u'\n')
                code[i] = u' ';
    };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        if (c == u'/' && next == u'/') {
            qsizetype end = text.indexOf(u'\n', i);
            // A failed search gives -1; taking the end of the text instead blanks an unclosed
            // comment to the end and keeps the loop moving forward.
            end = end < 0 ? n : end;
            blank(i, end);
            i = end;
        } else if (c == u'/' && next == u'*') {
            qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (c == u'"' && i > 0 && text[i - 1] == u'R') {
            // A raw string ends at its own delimiter, not at the next quote: for R"x(a"b)x" the
            // text searched for is )x", so the quote after a does not end it. The outer quotes
            // stay; the delimiter and the content are blanked.
            const qsizetype open = text.indexOf(u'(', i);
            const QString close = u')' + text.mid(i + 1, open - i - 1) + u'"';
            qsizetype end = text.indexOf(close, open);
            end = end < 0 ? n : end + close.size();
            blank(i + 1, end - 1);
            i = end;
        } else if (c == u'"' || (c == u'\'' && !(i > 0 && text[i - 1].isLetterOrNumber() &&
                                                 !QStringLiteral("uUL").contains(text[i - 1]) &&
                                                 next.isLetterOrNumber()))) {
            // A quote between digits is a digit separator, not a character literal.
            qsizetype end = i + 1;
            // A backslash and the character after it are stepped over as a pair, so an escaped
            // quote does not end the literal. The quotes themselves stay in place.
            while (end < n && text[end] != c)
                end += text[end] == u'\\' ? 2 : 1;
            blank(i + 1, end);
            i = end + 1;
        } else {
            ++i;
        }
    }
    return code;
}

// Both positions are inclusive. contains() is strict on both sides, so a span does not contain
// itself; coroutinesIn relies on this when it compares a function with the whole list, itself
// included.
struct Span {
    qsizetype open = 0;  // the '{'
    qsizetype close = 0; // the '}'
    bool contains(const Span& other) const { return open < other.open && other.close < close; }
};

// A stack pairs each '}' with the nearest '{' still open, and a span is recorded when it closes,
// so inner spans come before outer ones: "{a{b}c}" gives 2 to 4, then 0 to 6. A '}' with nothing
// open is ignored, and a '{' that is not closed gives no span.
QList<Span> braceSpans(const QString& code) {
    QList<Span> spans;
    QList<qsizetype> opened;
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (code[i] == u'{') {
            opened.append(i);
        } else if (code[i] == u'}' && !opened.isEmpty()) {
            spans.append({opened.takeLast(), i});
        }
    }
    return spans;
}

// What stands before a '{' back to the end of the statement before it: a function's signature, a
// lambda's introducer and parameters, a class head, a control statement.
QString headOf(const QString& code, qsizetype open) {
    // The walk goes backwards, so a closing bracket raises the depth and an opening one lowers it.
    // The semicolons in "for (a; b; c) {" are met at depth 1 and do not cut the head short.
    int depth = 0;
    qsizetype i = open - 1;
    for (; i >= 0; --i) {
        const QChar c = code[i];
        if (c == u')' || c == u']')
            ++depth;
        else if (c == u'(' || c == u'[')
            --depth;
        else if ((c == u';' || c == u'{' || c == u'}') && depth == 0)
            break;
    }
    // If the walk runs off the start, i is -1 and the head begins at 0. simplified() folds line
    // breaks and runs of spaces into single spaces, so the patterns need not allow for wrapped
    // signatures; positions within a head are therefore not positions in the file.
    return code.mid(i + 1, open - i - 1).simplified();
}

// Counts from 1. It works on blanked code because codeOnly leaves the line breaks in place.
qsizetype lineAt(const QString& code, qsizetype position) {
    return code.left(position).count(u'\n') + 1;
}

// Any of the three keywords makes a function a coroutine, even one that contains no await.
const QRegularExpression coroutineKeyword(QStringLiteral("\\bco_(await|return|yield)\\b"));
// Just co_await marks a point after which a raw pointer is suspect.
const QRegularExpression awaitKeyword(QStringLiteral("\\bco_await\\b"));
// What may stand between the parameter list and the body: nothing, or specifiers in any order,
// then perhaps a trailing return type.
const QRegularExpression
    specifiersAtEnd(QStringLiteral("^\\s*(?:(?:const|override|final|noexcept|mutable)\\s*)*(?:->.*)?$"));

// The classes that derive, directly or through others of the project, from a Qt class: QObject
// and its widgets and models.
class QtClasses {
public:
    // Calls add up, so all files have to be read before isQt is asked: a base may be declared in a
    // file that comes later. Classes and bases are kept by bare name without namespaces, so
    // classes of the same name share one set of bases.
    void read(const QString& code) {
        static const QRegularExpression head(QStringLiteral(
            "\\b(?:class|struct)\\s+(?:\\[\\[[^\\]]*\\]\\]\\s*)?(\\w+)(?:\\s+final)?\\s*:([^{;]*)\\{"));
        static const QRegularExpression base(QStringLiteral("(?:public|protected|private)?\\s*([\\w:]+)"));
        for (auto match = head.globalMatch(code); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            for (auto named = base.globalMatch(found.captured(2)); named.hasNext();)
                m_bases[found.captured(1)].insert(
                    named.next().captured(1).split(QStringLiteral("::")).last());
        }
    }

    // Apart from these two names, a class counts if its recorded bases lead to a Qt name. After
    // "class Sheet : public QWidget" has been read, Sheet counts; a name with no recorded base
    // does not.
    bool isQt(const QString& name) const {
        if (name == u"QWidget" || name == u"QObject")
            return true;
        QSet<QString> seen;
        return derivesFromQt(name, seen);
    }

private:
    bool derivesFromQt(const QString& name, QSet<QString>& seen) const {
        static const QRegularExpression qtName(QStringLiteral("^Q[A-Z]\\w*$"));
        // Without this set the recursion could run forever: as namespaces are dropped, "class
        // Sheet : public other::Sheet" records Sheet as its own base.
        seen.insert(name);
        for (const QString& base : m_bases.value(name))
            if (qtName.match(base).hasMatch() || (!seen.contains(base) && derivesFromQt(base, seen)))
                return true;
        return false;
    }

    QHash<QString, QSet<QString>> m_bases;
};

struct Coroutine {
    QString head;
    QString parameters;
    QString body;     // nested coroutines blanked: each is read by itself
    qsizetype offset; // of the body in the file
    // Set when BoundTask< stands anywhere in the head, so a trailing return type counts as well as
    // a leading one.
    bool bound;
    // Its members are its object's: a member function of a Qt class, or a lambda that captures this.
    bool ofQtObject;
};

// The parameter list of a function head: the last top-level parentheses followed only by
// specifiers or a trailing return type.
std::optional<std::pair<qsizetype, qsizetype>> parameterList(const QString& head) {
    QList<std::pair<qsizetype, qsizetype>> groups;
    // Just the outermost parentheses form a group: in "void f(std::function<void(int)> g)" the
    // pair around int stays inside the group of f.
    int depth = 0;
    qsizetype start = -1;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == u'(' && depth++ == 0)
            start = i;
        else if (head[i] == u')' && --depth == 0)
            groups.append({start, i});
    }
    // The search runs from the last group back, so parentheses before the name, such as those of
    // an attribute, are not taken for the parameters. In "auto t = [this]() -> Task<void>" the
    // empty pair is followed by a trailing return type and is accepted.
    for (auto group = groups.rbegin(); group != groups.rend(); ++group)
        if (specifiersAtEnd.match(head.mid(group->second + 1)).hasMatch())
            return *group;
    return std::nullopt;
}

QList<Coroutine> coroutinesIn(const QString& code, const QtClasses& qt) {
    // No parenthesis may follow the name, so "template <class T> void f(T x)" is not taken for a
    // class head.
    static const QRegularExpression classHead(
        QStringLiteral("\\b(?:class|struct)\\s+(?:\\[\\[[^\\]]*\\]\\]\\s*)?(\\w+)[^()]*$"));
    // "if (x)" looks just like a function head to parameterList, so control statements are sorted
    // out by their first word.
    static const QRegularExpression control(QStringLiteral("^(?:else\\s+)?(?:if|for|while|switch|catch)\\b"));
    static const QRegularExpression qualified(QStringLiteral("(\\w+)::~?\\w+\\s*$"));
    static const QRegularExpression capturesThis(QStringLiteral("(?:^|,)\\s*(?:this|=|&)\\s*(?:,|$)"));
    const QList<Span> spans = braceSpans(code);
    QList<std::pair<Span, QString>> classes;
    QList<std::pair<Span, QString>> functions;
    for (const Span& span : spans) {
        const QString head = headOf(code, span.open);
        if (const auto named = classHead.match(head); named.hasMatch())
            classes.append({span, named.captured(1)});
        else if (parameterList(head) && !control.match(head).hasMatch())
            functions.append({span, head});
    }
    QList<Coroutine> found;
    for (const auto& [span, head] : functions) {
        QString body = code.mid(span.open, span.close - span.open + 1);
        // Two copies are kept. In own, all nested functions are blanked, which shows whether this
        // function is itself a coroutine; in body, a nested function is blanked if a coroutine
        // keyword occurs in it. Plain nested lambdas thus stay in body, and what they use counts
        // for the coroutine around them.
        QString own = body;
        for (const auto& [inner, innerHead] : functions) {
            if (!span.contains(inner))
                continue;
            const qsizetype from = inner.open - span.open;
            const qsizetype length = inner.close - inner.open + 1;
            // The replacement has the same length, so the offsets of the remaining inner functions
            // stay valid in both copies.
            own.replace(from, length, QString(length, u' '));
            if (coroutineKeyword.match(code.mid(inner.open, length)).hasMatch())
                body.replace(from, length, QString(length, u' '));
        }
        if (!coroutineKeyword.match(own).hasMatch())
            continue;
        // This cannot be empty: a head gets into functions only if parameterList found something
        // in it.
        const auto [open, close] = *parameterList(head);
        const QString before = head.left(open).trimmed();
        const bool lambda = before.endsWith(u']');
        QString owner;
        if (lambda) {
            const QString captures = before.mid(before.lastIndexOf(u'[') + 1).chopped(1);
            // A lambda that captures this, or has a default capture, is treated as belonging to a
            // Qt object whatever class surrounds it, so its bare m_ names are checked.
            if (capturesThis.match(captures).hasMatch())
                owner = QStringLiteral("QObject");
        } else if (const auto name = qualified.match(before); name.hasMatch()) {
            // In "Task<void> Sheet::f" the owner is Sheet, the last name before the function's
            // own.
            owner = name.captured(1);
        } else {
            for (const auto& [classSpan, name] : classes)
                if (classSpan.contains(span))
                    owner = name;
        }
        // A static member function has no this, so its class says nothing about what it may touch.
        const bool isStatic = before.contains(QRegularExpression(QStringLiteral("\\bstatic\\b")));
        found.append({.head = head,
                      .parameters = head.mid(open + 1, close - open - 1),
                      .body = body,
                      .offset = span.open,
                      .bound = head.contains(QStringLiteral("BoundTask<")),
                      .ofQtObject = !owner.isEmpty() && !isStatic && qt.isQt(owner)});
    }
    return found;
}

// Where the work of each await is handed over: the end of the statement (or the opening of the
// block) that holds it. What the statement passes to the awaited work is read before that.
QList<qsizetype> awaitPoints(const QString& body) {
    static const QRegularExpression statementEnd(QStringLiteral("[;{}]"));
    QList<qsizetype> points;
    for (auto match = awaitKeyword.globalMatch(body); match.hasNext();) {
        const qsizetype after = match.next().capturedEnd();
        // The search always finds something, because the body ends with its own '}'. In "if
        // (co_await g()) {" the point is the '{', so the whole block counts as after the await.
        points.append(body.indexOf(statementEnd, after));
    }
    return points;
}

// A name that is not reached through another object.
QRegularExpression plainUse(const QString& name) {
    // The lookbehind rejects a name after '.', '->' or a word character: c is found in "h(c)", but
    // not in "x.c" or "p->c".
    return QRegularExpression(QStringLiteral("(?<![.>\\w])") + QRegularExpression::escape(name) +
                              QStringLiteral("\\b"));
}

// Returns one message per fault, or an empty list. Raw parameters and locals are checked for bound
// and unbound coroutines alike; after that the two kinds part, as a bound one must have no guard
// of its own object and an unbound one must read such a guard.
QStringList faultsOf(const Coroutine& coroutine, const QtClasses& qt) {
    // Matches a single parameter: a plain type name, one '*' or '&', and a name.
    // "QPointer<QWidget> c" does not match because of the '<', so guarded pointers are not
    // reported.
    static const QRegularExpression parameter(
        QStringLiteral("^(?:const\\s+)?(\\w+)\\s*(?:const\\s*)?[*&]\\s*(\\w+)\\s*(?:=.*)?$"));
    static const QRegularExpression local(
        QStringLiteral("(?:\\bconst\\s+)?\\b(\\w+)\\s*\\*\\s*(?:const\\s+)?(\\w+)\\s*=([^;]*);|"
                       "\\bauto\\s*\\*\\s*(?:const\\s+)?(\\w+)\\s*=\\s*new\\s+(\\w+)"));
    static const QRegularExpression ownGuard(QStringLiteral("QPointer<[^;]*>\\s+(\\w+)\\s*[({=]\\s*this\\b"));
    // The initialiser may hold words, '?' and ':' and must name an m_ member, as in "m_open ?
    // m_label : nullptr". A call such as parentWidget() has parentheses and does not match, since
    // what it returns need not belong to the object.
    static const QRegularExpression ofMembersOnly(QStringLiteral("^[\\s\\w?:]*\\bm_\\w+[\\s\\w?:]*$"));
    const QString& body = coroutine.body;
    const QList<qsizetype> points = awaitPoints(body);
    QStringList faults;
    // Finds the first use with an await point between from and itself, going by order in the text.
    // In "{ co_await g(); showSnackBar(context, t); }" the point is at 14 and context at 29, so it
    // is found. In "{ co_await g(c); }" c is at 13 and the point at 15, so it is not.
    const auto readAfterAwait = [&](const QString& name, qsizetype from) -> std::optional<qsizetype> {
        for (auto use = plainUse(name).globalMatch(body, from); use.hasNext();) {
            const qsizetype at = use.next().capturedStart();
            if (std::ranges::any_of(points,
                                    [from, at](qsizetype point) { return from < point && point < at; }))
                return at;
        }
        return std::nullopt;
    };
    for (QString declared : coroutine.parameters.split(u',')) {
        const auto match = parameter.match(declared.trimmed());
        if (match.hasMatch() && qt.isQt(match.captured(1)))
            if (readAfterAwait(match.captured(2), 0))
                faults.append(
                    QStringLiteral("the raw parameter %1 is read after an await").arg(match.captured(2)));
    }
    for (auto match = local.globalMatch(body); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const bool made = found.captured(2).isEmpty();
        const QString type = made ? found.captured(5) : found.captured(1);
        const QString name = made ? found.captured(4) : found.captured(2);
        // A child held by the object dies with it: a bound coroutine may keep it.
        if (!qt.isQt(type) || (coroutine.bound && !made && ofMembersOnly.match(found.captured(3)).hasMatch()))
            continue;
        // Starting behind the declaration means that awaits which came before the pointer was
        // obtained do not count against it.
        if (readAfterAwait(name, found.capturedEnd()))
            faults.append(QStringLiteral("the raw pointer %1 is read after an await").arg(name));
    }
    QSet<QString> guards;
    for (auto match = ownGuard.globalMatch(body); match.hasNext();)
        guards.insert(match.next().captured(1));
    if (coroutine.bound) {
        if (!guards.isEmpty())
            faults.append(QStringLiteral("it is bound, yet guards its own object with %1")
                              .arg(QStringList(guards.begin(), guards.end()).join(QStringLiteral(", "))));
        // Nothing more to check: a bound coroutine does not resume once its object is gone, so it
        // may use this and its members after an await.
        return faults;
    }
    // In a Qt object's coroutine a bare m_ name is a use of this. Elsewhere the prefix proves
    // nothing, so just the word this counts.
    const QRegularExpression ownUse(coroutine.ofQtObject ? QStringLiteral("\\bthis\\b|(?<![.>\\w])m_\\w+")
                                                         : QStringLiteral("\\bthis\\b"));
    for (auto use = ownUse.globalMatch(body); use.hasNext();) {
        const QRegularExpressionMatch found = use.next();
        const qsizetype at = found.capturedStart();
        qsizetype lastPoint = -1;
        for (const qsizetype point : points)
            if (point < at)
                lastPoint = std::max(lastPoint, point);
        // Before the first await the object still exists, so for example the this in
        // "QPointer<Sheet> self(this);" needs no guard.
        if (lastPoint < 0)
            continue;
        // The guard has to be named between the latest await and the use. A read before that await
        // proves nothing, as the object may have gone during it. In "co_await g(); if (!self)
        // co_return; m_x = 1;" the text before m_x names self, so the use passes.
        const QString since = body.mid(lastPoint, at - lastPoint);
        if (std::ranges::any_of(
                guards, [&since](const QString& guard) { return plainUse(guard).match(since).hasMatch(); }))
            continue;
        faults.append(QStringLiteral("it is not bound, yet uses %1 after an await without reading a guard")
                          .arg(found.captured()));
        // One report per coroutine is enough here, as later uses tend to share the same cause.
        break;
    }
    return faults;
}

// The line is where the coroutine's body opens, not where the faulty use stands.
struct Finding {
    QString file;
    qsizetype line;
    QString function;
    QString fault;
};

QList<Finding> findingsIn(const QString& file, const QString& text, const QtClasses& qt) {
    QList<Finding> findings;
    const QString code = codeOnly(text);
    static const QRegularExpression name(QStringLiteral("([~\\w:]+)\\s*$"));
    for (const Coroutine& coroutine : coroutinesIn(code, qt)) {
        // The head comes from coroutinesIn, so its parameter list is known to exist. For
        // "Task<void> Sheet::f" the name becomes Sheet::f, which is what the exceptions are
        // matched against; a lambda is called just "lambda" and so fits no entry that begins with
        // a class name.
        const QString before = coroutine.head.left(parameterList(coroutine.head)->first).trimmed();
        const QString function =
            before.endsWith(u']') ? QStringLiteral("lambda") : name.match(before).captured(1);
        for (const QString& fault : faultsOf(coroutine, qt))
            findings.append({file, lineAt(code, coroutine.offset), function, fault});
    }
    return findings;
}

// Reviewed places that keep breaking the rule, each with why.
struct Exception {
    const char* file;
    const char* function;
    const char* reason;
};

const Exception exceptions[] = {
    {"features/auth/login_screen.cpp", "LoginScreen::",
     "Its bound coroutines still read a guard of their own screen; the reads never fail and change nothing."},
    {"features/auth/signup_dialog.cpp", "SignupDialog::submitPrivateSignup",
     "Bound, still reads a guard of its own dialog; the reads never fail and change nothing."},
    {"features/branding/branding_wizard_screen.cpp", "BrandingWizardScreen::",
     "Its bound coroutines still read a guard of their own screen; the reads never fail and change nothing."},
    {"features/admin/users/inventory_import/inventory_import_section.cpp", "InventoryImportSection::",
     "Its bound coroutines still read a guard of their own section; the reads never fail and change "
     "nothing."},
    {"features/onboarding/onboarding_wizard_screen.cpp", "OnboardingWizardScreen::",
     "Its bound coroutines still read a guard of their own screen; the reads never fail and change nothing."},
    {"widgets/camera_panel.cpp", "CameraPanel::",
     "Its bound coroutines still read a guard of their own panel; the reads never fail and change nothing."},
    {"features/commit_voice/manual_entry_form.cpp", "ManualEntryForm::",
     "Its bound coroutines still read a guard of their own form; the reads never fail and change nothing."},
};

// The file is compared by its ending and the function by its beginning, so "LoginScreen::" covers
// all functions of that file reported under that prefix. The fault itself is not compared: an
// entry excuses whatever is found there.
bool excepted(const Finding& finding, const Exception& exception) {
    return finding.file.endsWith(QString::fromUtf8(exception.file)) &&
           finding.function.startsWith(QString::fromUtf8(exception.function));
}

TEST(CoroutineLifetimes, NoCoroutineInThePresentationLayerKeepsARawObjectPointerAcrossAnAwait) {
    const QString folder = projectFolder();
    // Stops early on a wrong folder, as the iteration below would find no files in it.
    ASSERT_TRUE(QDir(folder).exists(QStringLiteral("src/presentation"))) << folder.toStdString();
    QtClasses qt;
    QHash<QString, QString> presentation;
    // All of src is read, not just the presentation layer, because a class there may reach its Qt
    // base through one declared elsewhere. Checking waits until this loop has finished.
    for (QDirIterator it(folder + QStringLiteral("/src"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                         QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        qt.read(codeOnly(text));
        if (path.contains(QStringLiteral("/src/presentation/")))
            presentation.insert(path, text);
    }
    // With no files to check, the rule would appear to hold without having been tested.
    ASSERT_FALSE(presentation.isEmpty());
    // Holds addresses of entries in the exceptions array, which stay valid because the array is
    // static.
    QSet<const Exception*> used;
    QStringList unexcepted;
    for (auto file = presentation.cbegin(); file != presentation.cend(); ++file) {
        for (const Finding& finding : findingsIn(file.key(), file.value(), qt)) {
            // The first entry that fits is the one marked as used. An entry wholly covered by an
            // earlier one would stay unmarked and fail the check at the end.
            const auto* exception =
                std::ranges::find_if(exceptions, [&](const Exception& e) { return excepted(finding, e); });
            if (exception != std::end(exceptions)) {
                used.insert(exception);
                continue;
            }
            unexcepted.append(QStringLiteral("%1:%2: %3: %4")
                                  .arg(QDir(folder).relativeFilePath(finding.file))
                                  .arg(finding.line)
                                  .arg(finding.function, finding.fault));
        }
    }
    // EXPECT rather than ASSERT, so that stale exceptions are reported in the same run as new
    // faults.
    EXPECT_TRUE(unexcepted.isEmpty()) << unexcepted.join(u'\n').toStdString();
    for (const Exception& exception : exceptions)
        EXPECT_TRUE(used.contains(&exception))
            << "the reviewed exception " << exception.file << " " << exception.function
            << " no longer matches anything: remove it";
}

// The rule finds what it is meant to find, and only that.
TEST(CoroutineLifetimes, TheRuleTellsKeptRawPointersFromSafeOnes) {
    // Makes Sheet a Qt class for the snippets below; without it the cases about Sheet's members
    // would yield no findings.
    QtClasses qt;
    qt.read(QStringLiteral("class Sheet final : public QWidget {};"));
    // The faulty flag states whether anything is found, not which fault. In the last case codeOnly
    // removes both mentions of co_await, so the coroutine has no await point and reading c is no
    // fault.
    const struct {
        const char* name;
        const char* source;
        bool faulty;
    } cases[] = {
        {"a raw widget read before the first await only",
         "Task<void> f(const QWidget* context) { auto x = g(context); co_await std::move(x); }", false},
        {"a raw widget read after an await",
         "Task<void> f(QWidget* context) { co_await g(); showSnackBar(context, t); }", true},
        {"a raw widget read in the statement that awaits", "Task<void> f(QWidget* c) { co_await g(c); }",
         false},
        {"a widget of the project's own by reference after an await",
         "Task<void> f(Sheet& sheet) { co_await g(); sheet.close(); }", true},
        {"a QPointer read after an await", "Task<void> f(QPointer<QWidget> c) { co_await g(); h(c); }",
         false},
        {"a member coroutine that uses this after an await",
         "Task<void> Sheet::f() { co_await g(); this->close(); }", true},
        {"a member coroutine that uses a member after an await",
         "Task<void> Sheet::f() { co_await g(); m_label->clear(); }", true},
        {"a member coroutine that reads its guard after the await",
         "Task<void> Sheet::f() { QPointer<Sheet> self(this); co_await g(); if (!self) co_return; m_x = 1; }",
         false},
        {"a bound member coroutine", "BoundTask<void> Sheet::f() { co_await g(); m_label->clear(); }", false},
        {"a bound coroutine with a guard of its own object",
         "BoundTask<void> Sheet::f() { QPointer<Sheet> self(this); co_await g(); if (!self) co_return; }",
         true},
        {"a bound coroutine that keeps a raw pointer to another widget",
         "BoundTask<void> Sheet::f() { QWidget* host = parentWidget(); co_await g(); h(host); }", true},
        {"a lambda coroutine that captures this",
         "void Sheet::f() { auto t = [this]() -> Task<void> { co_await g(); m_x = 1; }; }", true},
        {"a plain lambda that captures this", "void Sheet::f() { connect(b, s, [this] { m_x = 1; }); }",
         false},
        {"an await named in a comment or a string",
         "Task<void> f(QWidget* c) { co_return; // co_await\n h(\"co_await\", c); }", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes straight to findingsIn, so the exceptions table plays no part here.
        const QList<Finding> findings =
            findingsIn(QStringLiteral("case.cpp"), QString::fromUtf8(c.source), qt);
        // On a mismatch the first fault is printed, or nothing if a fault was expected and none
        // was found.
        EXPECT_EQ(!findings.isEmpty(), c.faulty)
            << (findings.isEmpty() ? std::string() : findings[0].fault.toStdString());
    }
}

} // namespace
} // namespace vemlok
