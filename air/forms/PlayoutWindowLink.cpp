/*
 * Answers every IPlayoutWindow call by forwarding it to the TMainForm it references, or by reading
 * and setting that form's "Title Off" (OnOff) and "Logo" buttons, its status labels and its
 * KeyerDefault field. It holds only a reference and cannot be copied, so the form must outlive it.
 */
#include "air/forms/PlayoutWindowLink.h"

#include "air/forms/TMainForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace air {

PlayoutWindowLink::PlayoutWindowLink(TMainForm& Form)
    : form_(Form)
{
}

TTake& PlayoutWindowLink::Take()
{
    return form_.Take();
}

QWidget* PlayoutWindowLink::Window()
{
    return &form_;
}

std::vector<TTitlePanel*> PlayoutWindowLink::AllStorePanels() const
{
    return form_.AllStorePanels();
}

std::vector<TTitlePanel*> PlayoutWindowLink::AllLogoPanels() const
{
    return form_.AllLogoPanels();
}

void PlayoutWindowLink::ImageClick(TTitlePanel* Panel)
{
    form_.ImageClick(Panel);
}

bool PlayoutWindowLink::TitlesOnAir() const
{
    return form_.OnOff->isChecked();
}

bool PlayoutWindowLink::LogoOnAir() const
{
    return form_.LogoButton->isChecked();
}

void PlayoutWindowLink::TitlesOff(bool Ask)
{
    // With Ask, the button is put up without signals and OnOffClick runs with "Confirm action" as
    // it stands, so the take may still ask the operator.
    if (Ask) {
        {
            QSignalBlocker block(form_.OnOff);
            form_.OnOff->setChecked(false);
        }
        form_.OnOffClick();
        return;
    }
    // Without Ask, "Confirm action" is cleared only for the call and then restored, so the take
    // turns the titles off without a question.
    const bool query = form_.Query->isChecked();
    form_.Query->setChecked(false);
    form_.OnOffClick();
    form_.Query->setChecked(query);
}

// The button goes up silently, and the take is then told directly with Down false.
void PlayoutWindowLink::LogoOff()
{
    {
        QSignalBlocker block(form_.LogoButton);
        form_.LogoButton->setChecked(false);
    }
    form_.LogoBtnClick(false);
}

void PlayoutWindowLink::TitleButtonsUp()
{
    // Both buttons go up without signals, so the take is not told and nothing goes off air.
    QSignalBlocker a(form_.OnOff);
    QSignalBlocker b(form_.LogoButton);
    form_.OnOff->setChecked(false);
    form_.LogoButton->setChecked(false);
}

bool PlayoutWindowLink::ClockOnAir() const
{
    return form_.ClockOnAir();
}

void PlayoutWindowLink::TakeClockOff()
{
    form_.TakeClockOff();
}

void PlayoutWindowLink::ShowKeyerStatus(const QString& Text)
{
    // The labels are created in openRemote, so they are tested before use.
    if (form_.KeyerStatus)
        form_.KeyerStatus->setText(Text);
}

void PlayoutWindowLink::ShowAutomationStatus(const QString& Text)
{
    if (form_.AutomationStatus)
        form_.AutomationStatus->setText(Text);
}

void PlayoutWindowLink::KeyerDefaultLearnt(std::uint8_t Type)
{
    form_.KeyerDefault = Type;
}

} // namespace air
