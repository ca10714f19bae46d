#pragma once

#include "core/network/api_error.h"

#include <variant>

namespace vemlok {

class ApiClient;
template <typename T>
class Task;

// What an interceptor decided: hand the value to the next interceptor, finish the call with an
// answer, or fail the call with an error.
template <typename T>
class Intercepted final {
public:
    static Intercepted next(T value) { return Intercepted(std::in_place_index<0>, std::move(value)); }
    static Intercepted resolve(ApiResponse response) {
        return Intercepted(std::in_place_index<1>, std::move(response));
    }
    static Intercepted reject(ApiError error) {
        return Intercepted(std::in_place_index<2>, std::move(error));
    }

    bool isNext() const { return m_outcome.index() == 0; }
    bool isResolved() const { return m_outcome.index() == 1; }
    bool isRejected() const { return m_outcome.index() == 2; }
    T& value() { return std::get<0>(m_outcome); }
    ApiResponse& response() { return std::get<1>(m_outcome); }
    ApiError& error() { return std::get<2>(m_outcome); }

private:
    template <std::size_t Index, typename V>
    Intercepted(std::in_place_index_t<Index> index, V&& value)
        : m_outcome(index, std::forward<V>(value)) {}

    std::variant<T, ApiResponse, ApiError> m_outcome;
};

// A step of ApiClient's chain. Each hook runs in the order the interceptors were added; the
// defaults pass the value on. An error hook may send the request again through the client.
class ApiInterceptor {
public:
    virtual ~ApiInterceptor() = default;

    virtual Task<Intercepted<ApiRequest>> onRequest(ApiRequest request, ApiClient& client);
    virtual Task<Intercepted<ApiResponse>> onResponse(ApiResponse response, ApiClient& client);
    virtual Task<Intercepted<ApiError>> onError(ApiError error, ApiClient& client);
};

} // namespace vemlok
