/*
 * Turns the walk's calls into ListedDisk records for listImage's caller. Recorder expects disk()
 * to open each disk, file() once for each of its planned files, and diskDone() to close it.
 * diskDone hands over the one record Recorder keeps, which the next disk() overwrites, so `shown`
 * must copy whatever it keeps past the call.
 */
#include "cutter/listing.h"

#include <cstring>

namespace cutter {

namespace {

// The walk's visitor: records each disk and hands it on once done.
class Recorder {
public:
    explicit Recorder(void (*shown)(const ListedDisk& disk)) : shown_(shown) {}

    void disk(const WalkedDisk& walked) {
        disk_.number = walked.number;
        disk_.offset = walked.offset;
        disk_.plan = walked.plan;
        // disk_ serves every disk in turn, so the count starts again here and file() appends from
        // it.
        disk_.fileCount = 0;
        // The selected disk's header fields, as the reader holds them.
        disk_.headerRead = diskImage.currentDisk() >= 0;
        disk_.media = diskImage.mediaType();
        disk_.writeProtect = diskImage.writeProtect();
        disk_.size = diskImage.diskSize();
        disk_.verdict = diskImage.headerVerdict();
        const char* name = diskImage.diskName();
        disk_.nameLength = static_cast<std::int32_t>(std::strlen(name));
        // The +1 copies the name's terminating NUL as well, so name stays a C string while
        // nameLength counts only its bytes.
        std::memcpy(disk_.name, name, static_cast<std::size_t>(disk_.nameLength) + 1);
    }

    void file(const PlannedFile& planned, const FileReading& reading) {
        ListedFile& file = disk_.files[disk_.fileCount++];
        std::memcpy(file.name, planned.name, sizeof file.name);
        file.size = planned.size;
        file.state = reading.state;
        file.readable = reading.arrived;
    }

    void diskDone() { shown_(disk_); }

private:
    void (*shown_)(const ListedDisk& disk);
    ListedDisk disk_{};
};

}  // namespace

// The Recorder lives only for this call, and so does the record it hands to `shown`.
WalkEnd listImage(void (*shown)(const ListedDisk& disk)) {
    Recorder recorder(shown);
    return walkImage(recorder);
}

}  // namespace cutter
