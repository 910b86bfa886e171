#include "players/flash/TFlashPlayer.h"

#include "medialib/layers/OutputFrameRate.h"
#include "players/flash/FlashPageServer.h"

#include <QFile>
#include <QFileInfo>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtDebug>

#include <unistd.h>

#include <algorithm>
#include <cstring>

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

// A view whose page has not yet been composited grabs as plain white (or, on a transparent page,
// as nothing at all), even after the emulator said it had drawn; such a picture is not the
// movie's. (A movie that starts on pure white, or with nothing on its stage, is seen from its
// first frame that is not.)
bool isBlankView(const QImage& picture)
{
    const quint32 first = picture.isNull() ? 0u : *reinterpret_cast<const quint32*>(picture.constScanLine(0));
    if (first != 0xFFFFFFFFu && first != 0u)
        return false;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (row[x] != first)
                return false;
    }
    return true;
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
  var Audio = window.AudioContext;
  if (Audio) {
    window.AudioContext = function (options) {
      return new Audio(Object.assign({}, options, {latencyHint: "playback"}));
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
  function tick(now) {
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
  requestAnimationFrame(tick);
})();
)JS";

} // namespace

TFlashPlayer::TFlashPlayer(QObject* Owner) : QObject(Owner)
{
    pictureTimer_.setTimerType(Qt::PreciseTimer);
    connect(&pictureTimer_, &QTimer::timeout, this, &TFlashPlayer::takePicture);
}

TFlashPlayer::~TFlashPlayer() = default;

QString TFlashPlayer::EmulatorDir()
{
    const QString dir = qEnvironmentVariable("OMBRIX_FLASH_EMULATOR_DIR");
    if (!dir.isEmpty())
        return dir;
#ifdef OMBRIX_FLASH_EMULATOR_DIR
    return QStringLiteral(OMBRIX_FLASH_EMULATOR_DIR);
#else
    return QString();
#endif
}

void TFlashPlayer::fail(const QString& text)
{
    qWarning().noquote() << "Flash player:" << text;
    // The emulator draws its own error page over the movie: no picture of it is taken.
    pictureTimer_.stop();
    if (!lastError_.isEmpty())
        return;
    lastError_ = text;
    emit Failed(text);
}

void TFlashPlayer::SetSize(int Width, int Height)
{
    width_ = std::clamp(Width, 1, MaxSide);
    height_ = std::clamp(Height, 1, MaxSide);
    if (view_)
        view_->resize(width_, height_);
}

void TFlashPlayer::SetPause(bool Value)
{
    pause_ = Value;
    runScript(Value ? QStringLiteral("ombrixPlayer.ruffle().pause()") : QStringLiteral("ombrixPlayer.ruffle().play()"));
}

void TFlashPlayer::SetVolume(int Value)
{
    volume_ = std::clamp(Value, 0, 100);
    runScript(QStringLiteral("ombrixPlayer.ruffle().volume = %1").arg(volume_ / 100.0));
}

void TFlashPlayer::runScript(const QString& script)
{
    if (view_)
        view_->page()->runJavaScript(QStringLiteral("try { if (window.ombrixPlayer) { %1; } } catch (e) {}").arg(script));
}

QByteArray TFlashPlayer::pageHtml() const
{
    // No network, no scripting bridge and no pop-ups for the movie: it only draws. The page and
    // the emulator leave out the stage's background, so what the movie does not cover stays
    // transparent on the layer.
    return QStringLiteral(
               "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
               "html,body{margin:0;padding:0;overflow:hidden;background:transparent}"
               "#out{position:absolute;left:0;top:0;visibility:hidden}</style></head><body>"
               "<canvas id=\"out\" width=\"%1\" height=\"%2\" style=\"width:%1px;height:%2px\"></canvas>"
               "<script>%4</script>"
               "<script>window.RufflePlayer={config:{publicPath:\"/emulator/\",polyfills:false,autoplay:\"on\",wmode:\"transparent\","
               "unmuteOverlay:\"hidden\",splashScreen:false,letterbox:\"off\",contextMenu:\"off\",preferredRenderer:\"canvas\","
               "warnOnUnsupportedContent:false,allowScriptAccess:false,allowNetworking:\"none\","
               "openUrlMode:\"deny\",showSwfDownload:false,volume:%3}};</script>"
               "<script src=\"/emulator/ruffle.js\"></script><script>"
               "window.addEventListener(\"load\",function(){try{"
               "var p=window.RufflePlayer.newest().createPlayer();p.style.width=\"%1px\";p.style.height=\"%2px\";"
               "p.style.display=\"block\";document.body.appendChild(p);window.ombrixPlayer=p;"
               // Pictures are taken only once the movie has drawn its first frame and the page
               // has been shown a few times since: before that the view shows nothing of it,
               // and under load it lags the page by a frame or two.
               "p.addEventListener(\"loadedmetadata\",function(){var n=0;(function f(){"
               "if(++n<5)requestAnimationFrame(f);else document.title=\"playing\";})();});"
               "p.ruffle().load({url:\"/movie.swf\"}).catch(function(e){console.error(\"OMBRIX-ERROR \"+e);});"
               "}catch(e){console.error(\"OMBRIX-ERROR \"+e);}});</script></body></html>")
        .arg(width_)
        .arg(height_)
        .arg(volume_ / 100.0)
        .arg(QString::fromLatin1(ChangedPicturesOnly))
        .toUtf8();
}

void TFlashPlayer::SetMovie(const QString& FileName)
{
    movie_ = FileName;
    pause_ = false;
    lastError_.clear();
    frame_ = QImage();
    lastRead_ = QImage();
    pictureTimer_.stop();
    // The output cannot show more pictures than its frames.
    pictureTimer_.setInterval(std::max(1, int(OutputFrameRate().FrameMs())));

    const QString dir = EmulatorDir();
    if (dir.isEmpty() || !QFileInfo(dir + QStringLiteral("/ruffle.js")).isFile()) {
        fail(QStringLiteral("the Flash emulator's files are missing (%1)").arg(dir));
        return;
    }
    QFile movie(FileName);
    if (!QFileInfo(FileName).isFile() || !movie.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot open the movie %1").arg(FileName));
        return;
    }
    // Plain, zlib- and LZMA-compressed movies; the emulator would show its own error page for
    // anything else, and that page must not go to air.
    const QByteArray signature = movie.read(3);
    if (signature != "FWS" && signature != "CWS" && signature != "ZWS") {
        fail(QStringLiteral("%1 is not a Flash movie").arg(FileName));
        return;
    }
    if (!server_) {
        server_ = std::make_unique<FlashPageServer>(dir);
        if (!server_->Listen()) {
            fail(QStringLiteral("no loopback port for the Flash page: %1").arg(server_->LastError()));
            server_.reset();
            return;
        }
    }
    server_->SetMovie(FileName);
    server_->SetPage(pageHtml());

    if (!view_) {
        allowRootWithoutSandbox();
        profile_ = std::make_unique<QWebEngineProfile>();        // off the record: nothing on disk
        profile_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        profile_->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        view_ = std::make_unique<QWebEngineView>();
        // The page is rendered only while its view is shown; the view is never mapped on a
        // screen: the engine draws into the scene widget's own off-screen surface.
        view_->setAttribute(Qt::WA_DontShowOnScreen);
        view_->setAttribute(Qt::WA_TranslucentBackground);
        view_->setPage(new ConsolePage(profile_.get(), view_.get(), [this](const QString& text) { fail(text); }));
        // A transparent page: the picture keeps the movie's alpha.
        view_->page()->setBackgroundColor(Qt::transparent);
        connect(view_.get(), &QWebEngineView::titleChanged, this, [this](const QString& title) {
            if (title == QLatin1String("playing"))
                pictureTimer_.start();
        });
        view_->resize(width_, height_);
    }
    // A fresh query makes every start a new page load, so the movie plays from its beginning.
    view_->load(QUrl(server_->BaseUrl() + QStringLiteral("/?%1").arg(++loads_)));
    // Shown only after the first load has put the engine's scene widget into the view: that makes
    // the view's window on the desktop anew, and made while the view is shown it would be mapped
    // over the program's windows whatever the attribute above says.
    if (!view_->isVisible())
        view_->show();
}

QQuickWidget* TFlashPlayer::surface()
{
    // The engine draws the page into a scene widget of the view (made anew when the page's
    // renderer is); whenever it renders, the page may have changed.
    auto* widget = view_ ? qobject_cast<QQuickWidget*>(view_->focusProxy()) : nullptr;
    if (widget != surface_) {
        surface_ = widget;
        rendered_ = true;
        if (widget && widget->quickWindow())
            connect(widget->quickWindow(), &QQuickWindow::afterRendering, this, [this] { rendered_ = true; },
                    Qt::DirectConnection);
    }
    return widget;
}

void TFlashPlayer::takePicture()
{
    if (!view_ || pause_)
        return;
    QQuickWidget* page = surface();
    // A page that has not rendered since the last picture shows that picture still. Until the
    // first picture that is the movie's, every tick reads again.
    if (page && !rendered_.exchange(false) && !frame_.isNull())
        return;
    // The scene's own picture is read straight from its surface; without one the view is drawn.
    QImage picture = page ? page->grabFramebuffer() : view_->grab(QRect(0, 0, width_, height_)).toImage();
    // What the reading itself rendered is in this picture.
    rendered_ = false;
    ++reads_;
    if (picture.isNull())
        return;
    // A page that rendered the same picture again (a movie standing still redraws its stage at
    // its own rate) needs no conversion and no comparison row by row.
    if (!frame_.isNull() && picture == lastRead_)
        return;
    lastRead_ = picture;
    if (picture.size() != QSize(width_, height_))
        picture = picture.scaled(width_, height_);
    picture = std::move(picture).convertToFormat(QImage::Format_ARGB32);
    if (frame_.isNull() && isBlankView(picture))
        return;

    int top = 0;
    int bottom = height_ - 1;
    if (!frame_.isNull()) {
        const std::size_t rowBytes = std::size_t(width_) * 4;
        while (top < height_ && std::memcmp(picture.constScanLine(top), frame_.constScanLine(top), rowBytes) == 0)
            ++top;
        if (top == height_)
            return;
        while (bottom > top &&
               std::memcmp(picture.constScanLine(bottom), frame_.constScanLine(bottom), rowBytes) == 0)
            --bottom;
    }
    frame_ = std::move(picture);
    emit Paint(QRect(0, top, width_, bottom - top + 1));
}
