#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace velt {

class RunReader;

// A second connection to an archive file, on a thread of its own, kept from
// one reading of a long run to the next: the thread, the connection and the
// file's schema are made once, not at every opening of a run. Made on the
// first call of Run; the connection is closed on its own thread when this
// goes.
class SecondReader {
public:
    // original: Qt SQL's name of the connection the second is a copy of.
    explicit SecondReader(QString original);
    ~SecondReader();
    SecondReader(const SecondReader &) = delete;
    SecondReader &operator=(const SecondReader &) = delete;

    // work(reader) on the second thread, reader being nullptr where the
    // copy could not be opened; the future is ready once work has returned.
    // One work at a time: the caller waits for one work's future before it
    // hands over the next.
    using Work = std::function<void(RunReader *reader)>;
    std::future<void> Run(Work work);

private:
    void serve();

    QString original_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Work work_;
    std::promise<void> done_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velt
