/*
 * The default hooks move the value they get into a "next" outcome inside a ready task, so an
 * interceptor overrides just the hooks it needs and the chain carries on.
 */
#include "core/network/api_interceptor.h"

#include "core/async/task.h"

namespace vemlok {

Task<Intercepted<ApiRequest>> ApiInterceptor::onRequest(ApiRequest request, ApiClient&) {
    return makeReadyTask(Intercepted<ApiRequest>::next(std::move(request)));
}

Task<Intercepted<ApiResponse>> ApiInterceptor::onResponse(ApiResponse response, ApiClient&) {
    return makeReadyTask(Intercepted<ApiResponse>::next(std::move(response)));
}

Task<Intercepted<ApiError>> ApiInterceptor::onError(ApiError error, ApiClient&) {
    return makeReadyTask(Intercepted<ApiError>::next(std::move(error)));
}

} // namespace vemlok
