#include "players/flash/FlashPage.h"

#include "players/flash/FlashPageServer.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtDebug>

#include <unistd.h>

#include <functional>

namespace {

// The emulator reports a movie it cannot load only on the console; those lines become the
// player's error, the rest is left to the debug log.
class ConsolePage : public QWebEnginePage {
public:
    ConsolePage(QWebEngineProfile* profile, QObject* parent, std::function<void(const QString&)> onError)
        : QWebEnginePage(profile, parent), onError_(std::move(onError))
    {
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                  const QString&) override
    {
        if (message.contains(QLatin1String("OMBRIX-ERROR")) || message.contains(QLatin1String("Serious error")))
            onError_(message.left(500));
        else if (level == ErrorMessageLevel)
            qDebug().noquote() << "flash page:" << message.left(500);
    }

private:
    std::function<void(const QString&)> onError_;
};

// Chromium refuses to start its sandbox as root (containers, CI machines); other users keep it.
void allowRootWithoutSandbox()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// The page's pictures end in main memory, for the layer, at every frame of the movie: the web
// engine composites them in software and the view's scene is drawn by Qt Quick's software
// renderer, on a desktop as without one. Through GL (on a desktop without a graphics card a
// software GL) every picture took twice the processor time, the GL path read it back, and each
// hide and show of the view left some megabytes behind. Set before the web engine starts and
// before any scene is made.
void renderInSoftware()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

// The emulator draws its whole stage again at every frame of the movie, even when the stage
// stands still; shown as it is, every one of those pictures would be composited by the web
// engine and read by the player. Every draw on a 2D canvas is logged: once two pictures in a
// row were drawn as the one before (same calls, same values, same objects), the
// picture is copied to a canvas of the page's own, which is shown instead of the emulator's,
// and nothing changes on the page until the draws differ again; then the emulator's canvas is
// shown again. Objects that can change unseen (image data, videos, a path or gradient altered
// after use) count as a change; a canvas used as a source counts by its own draws. A context of
// any other kind on the emulator's canvas turns the comparison off.
constexpr char ChangedPicturesOnly[] = R"JS(
(function () {
  // No gamepad is polled, and sound is mixed in larger blocks: far fewer wake-ups a second.
  navigator.getGamepads = function () { return []; };
  // The sound of a movie that has gone ends with it (ombrixStop closes what it opened).
  var Audio = window.AudioContext;
  window.ombrixAudio = [];
  if (Audio) {
    window.AudioContext = function (options) {
      var context = new Audio(Object.assign({}, options, {latencyHint: "playback"}));
      window.ombrixAudio.push(context);
      return context;
    };
    window.AudioContext.prototype = Audio.prototype;
  }
  var log = [], last = null, dirty = true, stamp = 1;
  function arg(a) {
    if (a === null || typeof a !== "object") return a;
    if (a instanceof HTMLCanvasElement || a instanceof OffscreenCanvas) { log.push(a.__ombrixDraws | 0); return a; }
    if (a instanceof Path2D || a instanceof CanvasGradient || a instanceof CanvasPattern || a instanceof ImageBitmap) return a;
    dirty = true;
    return a;
  }
  function drawn(ctx) { if (ctx.canvas) ctx.canvas.__ombrixDraws = stamp++; }
  var reads = {getImageData: 1, isPointInPath: 1, isPointInStroke: 1, measureText: 1, getTransform: 1, getLineDash: 1,
               getContextAttributes: 1, createLinearGradient: 1, createRadialGradient: 1, createConicGradient: 1,
               createPattern: 1, createImageData: 1, isContextLost: 1};
  function wrap(proto) {
    Object.getOwnPropertyNames(proto).forEach(function (name) {
      var d = Object.getOwnPropertyDescriptor(proto, name);
      if (typeof d.value === "function" && name !== "constructor" && !reads[name]) {
        var f = d.value;
        proto[name] = function () {
          log.push(name, this.canvas);
          for (var i = 0; i < arguments.length; ++i) log.push(arg(arguments[i]));
          log.push(arguments.length);
          drawn(this);
          return f.apply(this, arguments);
        };
      } else if (d.set) {
        var set = d.set;
        Object.defineProperty(proto, name, {get: d.get, configurable: true, enumerable: d.enumerable,
          set: function (v) { log.push("=" + name, this.canvas, arg(v)); drawn(this); set.call(this, v); }});
      }
    });
  }
  wrap(CanvasRenderingContext2D.prototype);
  if (window.OffscreenCanvasRenderingContext2D) wrap(OffscreenCanvasRenderingContext2D.prototype);
  [Path2D.prototype, CanvasGradient.prototype, CanvasPattern.prototype].forEach(function (proto) {
    Object.getOwnPropertyNames(proto).forEach(function (name) {
      var f = proto[name];
      if (typeof f === "function" && name !== "constructor")
        proto[name] = function () { dirty = true; return f.apply(this, arguments); };
    });
  });
  ["width", "height"].forEach(function (name) {
    var d = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, name);
    Object.defineProperty(HTMLCanvasElement.prototype, name, {get: d.get, configurable: true, enumerable: d.enumerable,
      set: function (v) { log.push("=" + name, this, v); this.__ombrixDraws = stamp++; d.set.call(this, v); }});
  });
  var getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind) {
    if (kind !== "2d" && this.id !== "out") this.__ombrixOther = true;
    return getContext.apply(this, arguments);
  };
  document.fonts && document.fonts.addEventListener("loadingdone", function () { dirty = true; });
  var out = document.getElementById("out"), outCtx = null;
  function source() {
    var p = window.ombrixPlayer, c = p && p.shadowRoot && p.shadowRoot.querySelector("canvas");
    return c && c.width > 0 && c.height > 0 ? c : null;
  }
  function sameDraws(a, b) {
    if (!b || a.length !== b.length) return false;
    for (var i = 0; i < a.length; ++i) if (a[i] !== b[i] && !(a[i] !== a[i] && b[i] !== b[i])) return false;
    return true;
  }
  // The draws stayed the same for a quarter of a second (several frames of any movie, and
  // more than a picture the emulator draws twice): the movie stands still.
  var changedAt = 0, still = false;
  var ticking = false;
  function tick(now) {
    if (!window.ombrixPlayer) { ticking = false; return; }   // no movie: no frame is asked for
    requestAnimationFrame(tick);
    var c = source(), p = window.ombrixPlayer;
    if (!c) return;
    if (log.length || dirty) {
      var same = !c.__ombrixOther && !dirty && sameDraws(log, last);
      last = log;
      log = [];
      dirty = false;
      if (!same) {
        changedAt = now;
        if (still) {
          p.style.visibility = "visible";
          out.style.visibility = "hidden";
          still = false;
        }
        return;
      }
    }
    if (still || now - changedAt < 250) return;
    if (!outCtx) outCtx = getContext.call(out, "2d");
    outCtx.globalCompositeOperation = "copy";
    outCtx.drawImage(c, 0, 0, out.width, out.height);
    log = [];      // the copy is no draw of the movie's
    out.style.visibility = "visible";
    p.style.visibility = "hidden";
    still = true;
  }
  // A new movie starts with the emulator's canvas shown and nothing compared yet.
  window.ombrixRestart = function () {
    log = []; last = null; dirty = true; changedAt = 0; still = false;
    out.style.visibility = "hidden";
    if (!ticking) { ticking = true; requestAnimationFrame(tick); }
  };
})();
)JS";

// The page: the emulator, loaded once, and the calls that start and stop a movie on it. No
// network, no scripting bridge and no pop-ups for the movie: it only draws. The page and the
// emulator leave out the stage's background, so what the movie does not cover stays transparent
// on the layer. A movie's pictures are taken only once it has drawn its first frame and the page
// has been shown a few times since: before that the view shows nothing of it, and under load it
// lags the page by a frame or two; then the title names the play.
constexpr char PageScript[] = R"JS(
window.RufflePlayer = {config: {publicPath: "/emulator/", polyfills: false, autoplay: "on", wmode: "transparent",
  unmuteOverlay: "hidden", splashScreen: false, letterbox: "off", contextMenu: "off", preferredRenderer: "canvas",
  warnOnUnsupportedContent: false, allowScriptAccess: false, allowNetworking: "none",
  openUrlMode: "deny", showSwfDownload: false, volume: 0.5}};
window.ombrixStop = function () {
  var p = window.ombrixPlayer;
  window.ombrixPlayer = null;
  if (p) p.remove();          // the emulator ends the movie
  window.ombrixAudio.splice(0).forEach(function (context) { context.close().catch(function () {}); });
  document.title = "stopped";
};
window.ombrixPlay = function (n, w, h, volume) {
  try {
    window.ombrixStop();
    var out = document.getElementById("out");
    out.width = w; out.height = h;
    out.style.width = w + "px"; out.style.height = h + "px";
    window.RufflePlayer.config.volume = volume;
    var p = window.RufflePlayer.newest().createPlayer();
    p.style.width = w + "px"; p.style.height = h + "px"; p.style.display = "block";
    document.body.appendChild(p);
    window.ombrixPlayer = p;
    window.ombrixRestart();
    p.addEventListener("loadedmetadata", function () {
      var k = 0;
      (function f() {
        if (window.ombrixPlayer !== p) return;
        if (++k < 5) requestAnimationFrame(f); else document.title = "playing " + n;
      })();
    });
    p.ruffle().load({url: "/movie.swf?" + n}).catch(function (e) {
      if (window.ombrixPlayer === p) console.error("OMBRIX-ERROR " + e);
    });
  } catch (e) {
    console.error("OMBRIX-ERROR " + e);
  }
};
)JS";

QByteArray pageHtml()
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><style>"
                          "html,body{margin:0;padding:0;overflow:hidden;background:transparent}"
                          "#out{position:absolute;left:0;top:0;visibility:hidden}</style></head><body>"
                          "<canvas id=\"out\" width=\"1\" height=\"1\"></canvas>"
                          "<script>%1</script><script>%2</script>"
                          "<script src=\"/emulator/ruffle.js\"></script></body></html>")
        .arg(QString::fromLatin1(ChangedPicturesOnly), QString::fromLatin1(PageScript))
        .toUtf8();
}

// The page kept between plays; deleted by DropKept (a page left at the process's very end is
// left to the system rather than deleted after the web engine has gone).
FlashPage* keptPage = nullptr;

} // namespace

std::unique_ptr<FlashPage> FlashPage::Take(const QString& EmulatorDir, QString* Error)
{
    if (keptPage && !keptPage->failed_) {
        std::unique_ptr<FlashPage> page(keptPage);
        keptPage = nullptr;
        page->view_->show();
        return page;
    }
    DropKept();
    std::unique_ptr<FlashPage> page(new FlashPage(EmulatorDir));
    if (!page->listen(Error))
        return nullptr;
    allowRootWithoutSandbox();
    renderInSoftware();
    page->profile_ = std::make_unique<QWebEngineProfile>();        // off the record: nothing on disk
    page->profile_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    page->profile_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    auto& view = page->view_;
    view = std::make_unique<QWebEngineView>();
    // The page is rendered only while its view is shown; the view is never mapped on a screen:
    // the engine draws into the scene widget's own off-screen surface.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->setAttribute(Qt::WA_TranslucentBackground);
    // The scene still renders (and the player reads it), but nothing paints the view that is
    // never seen: on a desktop every picture was painted again into the view's window surface.
    view->setUpdatesEnabled(false);
    FlashPage* self = page.get();
    view->setPage(new ConsolePage(page->profile_.get(), view.get(), [self](const QString& text) {
        self->failed_ = true;
        emit self->Failed(text);
    }));
    // A transparent page: the picture keeps the movie's alpha.
    view->page()->setBackgroundColor(Qt::transparent);
    connect(view->page(), &QWebEnginePage::renderProcessTerminated, self, [self] {
        self->failed_ = true;
        emit self->Failed(QStringLiteral("the web engine's renderer of the Flash page ended"));
    });
    connect(view.get(), &QWebEngineView::titleChanged, self, [self](const QString& title) {
        static const QLatin1String playing("playing ");
        if (title.startsWith(playing))
            emit self->Playing(title.mid(playing.size()).toInt());
    });
    connect(view.get(), &QWebEngineView::loadFinished, self, [self](bool ok) {
        if (self->loaded_)
            return;
        self->loaded_ = true;
        if (!ok) {
            self->failed_ = true;
            emit self->Failed(QStringLiteral("the Flash page did not load"));
            return;
        }
        if (!self->pendingPlay_.isEmpty())
            self->view_->page()->runJavaScript(self->pendingPlay_);
        self->pendingPlay_.clear();
    });
    view->resize(page->width_, page->height_);
    view->load(QUrl(page->server_->BaseUrl() + QLatin1Char('/')));
    // Shown only after the load has put the engine's scene widget into the view: that makes the
    // view's window on the desktop anew, and made while the view is shown it would be mapped over
    // the program's windows whatever the attribute above says.
    view->show();
    static bool dropAtQuit = false;
    if (!dropAtQuit) {
        // Registered after the web engine has started, so it runs before the engine's own end.
        qAddPostRoutine(&FlashPage::DropKept);
        connect(qApp, &QCoreApplication::aboutToQuit, qApp, &FlashPage::DropKept);
        dropAtQuit = true;
    }
    return page;
}

void FlashPage::GiveBack(std::unique_ptr<FlashPage> Page)
{
    if (!Page)
        return;
    Page->disconnect(); // the last player hears nothing more of it
    if (Page->failed_ || !Page->loaded_ || !Page->view_->page() || Page->RendererPid() == 0)
        return;
    Page->stop();
    DropKept();
    keptPage = Page.release();
}

void FlashPage::DropKept()
{
    delete keptPage;
    keptPage = nullptr;
}

FlashPage::FlashPage(const QString& EmulatorDir) : server_(std::make_unique<FlashPageServer>(EmulatorDir))
{
    server_->SetPage(pageHtml());
}

FlashPage::~FlashPage() = default;

bool FlashPage::listen(QString* error)
{
    if (server_->Listen())
        return true;
    if (error)
        *error = server_->LastError();
    return false;
}

qint64 FlashPage::RendererPid() const
{
    return view_ && view_->page() ? view_->page()->renderProcessPid() : 0;
}

int FlashPage::Play(const QString& Movie, int Width, int Height, double Volume)
{
    server_->SetMovie(Movie);
    Resize(Width, Height);
    const QString script =
        QStringLiteral("window.ombrixPlay(%1, %2, %3, %4)").arg(++plays_).arg(width_).arg(height_).arg(Volume);
    if (loaded_)
        runScript(script);
    else
        pendingPlay_ = script;
    return plays_;
}

void FlashPage::Resize(int Width, int Height)
{
    width_ = Width;
    height_ = Height;
    view_->resize(width_, height_);
}

void FlashPage::RunOnPlayer(const QString& Script)
{
    runScript(QStringLiteral("try { if (window.ombrixPlayer) { %1; } } catch (e) {}").arg(Script));
}

void FlashPage::runScript(const QString& script)
{
    if (loaded_ && view_->page())
        view_->page()->runJavaScript(script);
}

void FlashPage::stop()
{
    pendingPlay_.clear();
    runScript(QStringLiteral("window.ombrixStop()"));
    // A hidden page draws nothing and runs no frame callbacks.
    view_->hide();
}
