#include "main/cut.h"

#include "print/console.h"
#include "print/messages.h"

namespace cutter {

namespace {

const host::ConsoleText& recognisedText(KnownDisk disk) {
    return disk == KnownDisk::kProgram ? kProgramDiskRecognisedText : kDataDiskRecognisedText;
}

class Cut {
public:
    explicit Cut(const host::FileIdentity& image) : image_(image) {}

    void disk(const WalkedDisk& disk) {
        if (disk.plan != nullptr) {
            print(Stream::kOut, recognisedText(disk.plan->disk));
        }
    }

    // A file whose first sector cannot be read is not written, so an earlier
    // good copy stays as it was; an incomplete one is written whole, with
    // zeros for what could not be read.
    void file(const PlannedFile& file, const FileReading& reading) {
        if (reading.state == FileState::kMissing) {
            printLine(Stream::kErr, kSkippedFormat, file.name);
            return;
        }
        printLine(Stream::kOut, kCuttingFormat, file.name);
        if (reading.state == FileState::kIncomplete) {
            printLine(Stream::kErr, kIncompleteFormat, file.name, static_cast<long>(reading.arrived),
                      static_cast<long>(file.size));
        }
        if (const char* reason = write(file.name, sectorBuffer + file.skip, file.size)) {
            printLine(Stream::kErr, kWriteFailedFormat, file.name, reason);
            allWritten_ = false;
        }
    }

    void diskDone() {}

    bool allWritten() const { return allWritten_; }

private:
    // Null on success, else why the file was not written.
    const char* write(const char* name, const std::uint8_t* bytes, std::int32_t size) const {
        if (host::sameFile(host::identifyEntry(name), image_)) {
            return kIsTheImageReason;
        }
        return host::replaceFile(name, bytes, static_cast<std::size_t>(size));
    }

    const host::FileIdentity& image_;
    bool allWritten_ = true;
};

}  // namespace

CutEnd cutImage(const host::FileIdentity& image) {
    Cut cut(image);
    const WalkEnd walk = walkImage(cut);
    return CutEnd{walk, cut.allWritten()};
}

}  // namespace cutter
