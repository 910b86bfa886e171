// When the Flash page's picture may be read: once it has rendered anew, at most once an output
// frame over time. The pace is kept on a grid of output frames, not as a fixed gap after the last
// read: the page renders a movie's frames with a jitter of a good part of a frame, and with a
// whole frame's gap after each read a read that came late pushed the next one past a frame, which
// was lost (a 25 frames a second movie reached the layer at 21 to 23). On the grid a late read
// lets the next one come as much sooner, so a movie at the output's rate is read frame by frame,
// while a page that renders faster is still read no more than once an output frame (after at
// most one extra read following a pause).
//
// Reading the page renders it, and that render may take a frame the page has been given but
// not yet shown; the page's own render of that frame follows, and the read it asks for finds
// nothing new. Such a read gives its place on the grid back, so the next frame is not kept
// waiting behind it; only one read in a row does, and only while the page has been read no more
// than once an output frame (with one read of credit): a page that shows each picture twice, or
// keeps showing the same one, is still read no more than once an output frame over time.
#pragma once

#include <cstdint>

class ReadPacer {
public:
    explicit ReadPacer(std::int64_t FrameMs = 40);

    // The output's frame, in ms (at least 1).
    void SetFrameMs(std::int64_t FrameMs);
    // A new play: the first read may come at once.
    void Restart();
    // How long after NowMs the next read may come (0: at once).
    std::int64_t DelayMs(std::int64_t NowMs) const;
    // A read started at NowMs; NewPicture tells whether it found a picture not read before.
    void Read(std::int64_t NowMs, bool NewPicture);

private:
    std::int64_t frameMs_;
    bool started_ = false;
    std::int64_t nextMs_ = 0;      // the grid's next read time
    std::int64_t everyReadMs_ = 0; // the same grid with every read on it, given back or not
    bool lastWasNew_ = false;
};
