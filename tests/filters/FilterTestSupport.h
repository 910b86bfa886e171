// Shared by the capture element tests: GStreamer set up against the plugins of this build tree,
// raw views of named objects that bypass the code under test, and a pipeline runner.
#pragma once

#include "platform/IpcName.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QString>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace filtertest {

// GStreamer is started when the tests run, not when the binary is listed; the plugin path and
// the registry must be in place before gst_init.
class GstEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_setenv("GST_PLUGIN_PATH", TEST_GST_PLUGIN_DIR, FALSE);
        g_setenv("GST_REGISTRY", TEST_GST_REGISTRY, FALSE);
        gst_init(nullptr, nullptr);
    }
};

// A read/write view of a named object straight through POSIX. It does not count as a holder, so
// the object must be held by someone else (a running element, a layer object) while it is read.
class RawMapping {
public:
    explicit RawMapping(const QString& name)
    {
        const std::string path = ombrix::shmObjectName(name);
        fd_ = ::shm_open(path.c_str(), O_RDWR, 0);
        if (fd_ < 0)
            return;
        struct stat st {};
        ::fstat(fd_, &st);
        size_ = std::size_t(st.st_size);
        void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
    }
    ~RawMapping()
    {
        if (data_)
            ::munmap(data_, size_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawMapping(const RawMapping&) = delete;
    RawMapping& operator=(const RawMapping&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    int fd_ = -1;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// A pipeline from a launch line; stopped and freed at scope end.
class Pipeline {
public:
    explicit Pipeline(const std::string& description)
    {
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error) {
            error_ = error->message;
            g_error_free(error);
        }
    }
    ~Pipeline()
    {
        if (pipeline_) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    GstElement* get() const { return pipeline_; }
    const std::string& parseError() const { return error_; }

    // The named element (a borrowed pointer, valid while the pipeline lives).
    GstElement* element(const char* name) const
    {
        GstElement* e = gst_bin_get_by_name(GST_BIN(pipeline_), name);
        if (e)
            gst_object_unref(e);
        return e;
    }

    // Goes to PAUSED and waits for the preroll.
    bool pause()
    {
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        return gst_element_get_state(pipeline_, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
    }

    // Plays to the end of the stream; the error text of the first error, or "timeout", or empty.
    std::string playToEnd(GstClockTime timeout = 20 * GST_SECOND)
    {
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        return waitForEnd(timeout);
    }

    std::string waitForEnd(GstClockTime timeout)
    {
        GstBus* bus = gst_element_get_bus(pipeline_);
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, timeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        std::string result;
        if (!message) {
            result = "timeout";
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            result = error ? error->message : "error";
            if (error)
                g_error_free(error);
        }
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
        return result;
    }

    // The first error posted so far, without waiting; empty when none.
    std::string pendingError()
    {
        GstBus* bus = gst_element_get_bus(pipeline_);
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        std::string result;
        if (message) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            result = error ? error->message : "error";
            if (error)
                g_error_free(error);
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        return result;
    }

private:
    GstElement* pipeline_ = nullptr;
    std::string error_;
};

} // namespace filtertest
