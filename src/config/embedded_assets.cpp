/*
 * Path lookups over the asset map, and the streaming Brotli decoder that `get` uses to inflate one
 * asset per call. Nothing is cached, so every `get` decompresses the stream again.
 */
#include "config/embedded_assets.h"

#include <brotli/decode.h>

#include <memory>

namespace knb {

const EmbeddedAsset* EmbeddedAssets::find(std::string_view path) const {
  auto it = m_files.find(path);
  // The pointer refers into the map and stays valid only while this object lives.
  return it == m_files.end() ? nullptr : &it->second;
}

std::optional<std::string> EmbeddedAssets::get(std::string_view path) const {
  const EmbeddedAsset* asset = find(path);
  if (!asset) return std::nullopt;
  return brotli_decompress(asset->compressed);
}

std::vector<std::string> EmbeddedAssets::paths() const {
  std::vector<std::string> out;
  // Paths come out in the map's key order.
  for (const auto& [path, asset] : m_files) out.push_back(path);
  return out;
}

std::optional<std::string> brotli_decompress(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  size_t available_in = compressed.size();
  auto next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  uint8_t buffer[16384];
  // Output is drained 16 KiB at a time.
  for (;;) {
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The bytes the decoder wrote are appended before the result is looked at, so the final
    // partial chunk is kept.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    // The buffer filled up: empty it and decode further.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // Bytes after the end of the stream mean the table holds something other than what the
    // build put there; treat it like a damaged stream.
    if (result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0) return out;
    // Reached on a decoder error, or on NEEDS_MORE_INPUT, which means the stream is truncated
    // because the whole input was already given.
    return std::nullopt;
  }
}

}  // namespace knb
