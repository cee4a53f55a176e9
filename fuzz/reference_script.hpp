// A plain model of the script file for the fuzz targets: the bytes of the
// script cut into lines the way the library's reader cuts them (LF and CR LF
// end a line, a CR elsewhere is dropped, in CR LF mode a character 26 ends
// the input), with the end test and the read line.
#ifndef TAMSEL_FUZZ_REFERENCE_SCRIPT_HPP
#define TAMSEL_FUZZ_REFERENCE_SCRIPT_HPP

#include <string>
#include <string_view>

namespace tamsel::test {

class ReferenceScript {
public:
    ReferenceScript(std::string_view bytes, bool crlf) : bytes_(bytes) {
        if (crlf) bytes_ = bytes_.substr(0, bytes_.find('\x1a'));
    }
    bool eof() const noexcept { return pos_ >= bytes_.size(); }
    std::string read_line() {
        std::string line;
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n') {
            if (bytes_[pos_] != '\r') line += bytes_[pos_];
            ++pos_;
        }
        if (pos_ < bytes_.size()) ++pos_;  // the LF
        return line;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace tamsel::test

#endif  // TAMSEL_FUZZ_REFERENCE_SCRIPT_HPP
