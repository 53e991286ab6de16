#include "http/capped_body.h"

#include "http/curl_table.h"

namespace ostrel::http {

void CappedBody::Attach(const CurlTable& curl, void* easy) {
  curl_ = &curl;
  easy_ = easy;
  announced_checked_ = false;
  curl.easy_setopt(static_cast<CURL*>(easy), CURLOPT_WRITEFUNCTION, &CappedBody::OnWrite);
  curl.easy_setopt(static_cast<CURL*>(easy), CURLOPT_WRITEDATA, this);
}

bool CappedBody::Append(std::string_view chunk) {
  if (exceeded_ || chunk.size() > limit_ - text_.size()) {
    exceeded_ = true;
    return false;
  }
  text_.append(chunk);
  return true;
}

void CappedBody::CheckAnnounced() {
  announced_checked_ = true;
  auto* easy = static_cast<CURL*>(easy_);
  curl_off_t length = -1;
  if (curl_->easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) return;
  // The length of a compressed body says little about its decoded size: the
  // count of decoded bytes decides for it.
  curl_header* encoding = nullptr;
  if (curl_->easy_header(easy, "Content-Encoding", 0, CURLH_HEADER, -1, &encoding) == CURLHE_OK) return;
  if (static_cast<uint64_t>(length) > limit_) {
    exceeded_ = true;
    return;
  }
  // Room for the whole announced body at once, instead of doubling towards it.
  text_.reserve(static_cast<size_t>(length));
}

size_t CappedBody::OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<CappedBody*>(user);
  if (!body->announced_checked_ && body->easy_ != nullptr) body->CheckAnnounced();
  // Anything but the full count makes libcurl end the transfer.
  return body->Append(std::string_view(data, size * count)) ? size * count : 0;
}

}  // namespace ostrel::http
