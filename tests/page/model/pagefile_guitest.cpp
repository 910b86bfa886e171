// The questions and messages of the page file object, answered the way a user would.
#include "medialib/forms/TMessageForm.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the next message box with result and keeps its text.
void answerNextBox(int result, QString* text)
{
    // The timer fires 50 ms later, while the call under test is running its message box. The
    // newest open form is taken as that box. If no box is open, the answer is dropped and text
    // stays as it was.
    QTimer::singleShot(50, [result, text] {
        const QList<TMessageForm*> boxes = TMessageForm::openForms();
        if (boxes.isEmpty())
            return;
        *text = boxes.constLast()->text();
        // The text is read before the box is answered, so the caller can check it after the call
        // under test returns.
        boxes.constLast()->answer(result);
    });
}

} // namespace

TEST(PageFileDialogs, AskSaveChangesAnswers)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int answer;
        bool result;
        bool saved;
    };
    const Case cases[] = {{"yes saves", mrYes, true, true}, {"no", mrNo, true, false}, {"cancel", mrCancel, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFailas file;
        // Each case saves to a file named after its answer, so a file left by an earlier case
        // cannot make a later case look saved.
        file.FileName = dir.filePath(QStringLiteral("%1.pgw").arg(c.answer));
        file.Title->Modified = true;
        QString text;
        answerNextBox(c.answer, &text);
        EXPECT_EQ(file.AskSaveChanges(), c.result);
        EXPECT_EQ(text, QStringLiteral("Save changes to %1.pgw ?").arg(c.answer));
        EXPECT_EQ(QFile::exists(file.FileName), c.saved);
        EXPECT_EQ(file.Title->Modified, !c.saved);
    }
}

TEST(PageFileDialogs, FailedSaveShowsTheError)
{
    QTemporaryDir dir;
    TFailas file;
    QString text;
    // ShowMessages keeps the value the object was constructed with here, so the failed save has to
    // reach a message box, and the box's text must equal LastError.
    answerNextBox(mrOk, &text);
    EXPECT_FALSE(file.SavePage(dir.filePath(QStringLiteral("missing/page.pgw"))));
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(text, file.LastError());
}
