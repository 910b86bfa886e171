// One web engine page that plays Flash movies: the loopback server, an off-the-record profile
// and a view that is never mapped on a desktop, with the emulator loaded once. Starting the web
// engine and the emulator takes seconds; a movie started on a page that has both takes a fraction
// of one. So a page is kept between plays: a player takes the kept page (or a new one when none
// is kept), and gives it back when its play ends. One page is kept; its movie is stopped and
// its view hidden meanwhile, so a kept page draws nothing. A page whose movie failed or whose
// renderer ended is not kept.
//
// Everything runs in the GUI thread. The kept page is dropped when the application quits (or
// its object goes), before the web engine itself ends.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class FlashPageServer;
class QWebEngineProfile;
class QWebEngineView;

class FlashPage : public QObject {
    Q_OBJECT
public:
    // The kept page, or a new one on the emulator's files in EmulatorDir; null with Error set when
    // no loopback port could be had.
    static std::unique_ptr<FlashPage> Take(const QString& EmulatorDir, QString* Error);
    // Stops the page's movie and keeps the page for the next Take (a page kept before is dropped).
    static void GiveBack(std::unique_ptr<FlashPage> Page);
    // Drops the kept page, if any.
    static void DropKept();

    ~FlashPage() override;

    // Starts Movie from its beginning on a stage Width x Height at Volume (0..1), once the page
    // has loaded; returns the play's number, which Playing names.
    int Play(const QString& Movie, int Width, int Height, double Volume);
    // Runs Script on the current movie's player (window.ombrixPlayer) when there is one.
    void RunOnPlayer(const QString& Script);
    void Resize(int Width, int Height);
    QWebEngineView* View() const { return view_.get(); }
    // The web engine's process that renders the page; 0 while it has none.
    qint64 RendererPid() const;

signals:
    // The play's first frames have been drawn on the page.
    void Playing(int Play);
    // The movie (or the page) cannot be played; Text says why.
    void Failed(const QString& Text);

private:
    FlashPage(const QString& EmulatorDir);
    bool listen(QString* error);
    void stop();
    void runScript(const QString& script);

    int width_ = 720;
    int height_ = 576;
    int plays_ = 0;
    bool loaded_ = false;
    bool failed_ = false;
    QString pendingPlay_;
    // The view goes before the profile it uses, the server after both.
    std::unique_ptr<FlashPageServer> server_;
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<QWebEngineView> view_;
};
