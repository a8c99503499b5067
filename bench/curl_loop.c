// The least libcurl takes to send one request: USERS sessions sending GETs to URL for SECONDS,
// back to back or PAUSE_MS apart, through curl's multi socket interface on epoll, THREADS loops.
// Each session keeps one easy handle, set up once and added again for each request, with a share
// of its own for its connections and cookies (independent users do not take each other's); the
// body is discarded. The request is the one ostrun's raw engine sends, byte for byte: its
// User-Agent and Accept-Encoding lines, given as header lines, with curl left to undo the
// encodings it announces, and from a session's second request on the Referer line a browser
// sends, the address of the page before (the same page). No script, no records: what is left is curl's own work and the kernel's, the
// floor under any client built on libcurl. bench/loadtest.sh builds and runs it as the tool
// "curl"; nginx's log counts its requests as it counts the other tools'.
//
//   curl_loop URL USERS THREADS SECONDS [PAUSE_MS]
#include <curl/curl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <time.h>

struct Session {
    CURL* easy;
    long long dueMs; // when its next request goes; -1: under way
    int referred; // its requests name the page before as their Referer
};

struct Loop {
    int epoll;
    long long dueMs; // curl's timer; -1: none
    CURLM* multi;
    int sessions;
    struct Session* session;
};

static const char* url;
static struct curl_slist* headers; // shared by every handle, read only
static struct curl_slist* referredHeaders; // the same and the Referer line, for requests after the first
static long long endMs;
static long long pauseMs;

static long long nowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static size_t discard(char* data, size_t size, size_t count, void* user)
{
    (void)data;
    (void)user;
    return size * count;
}

static int onSocket(CURL* easy, curl_socket_t socket, int what, void* user, void* socketUser)
{
    (void)easy;
    (void)socketUser;
    struct Loop* loop = user;
    struct epoll_event event = { 0 };
    event.data.fd = socket;
    if (what == CURL_POLL_REMOVE) {
        epoll_ctl(loop->epoll, EPOLL_CTL_DEL, socket, NULL);
        return 0;
    }
    event.events = ((what & CURL_POLL_IN) ? EPOLLIN : 0U) | ((what & CURL_POLL_OUT) ? EPOLLOUT : 0U);
    if (epoll_ctl(loop->epoll, EPOLL_CTL_MOD, socket, &event) != 0)
        epoll_ctl(loop->epoll, EPOLL_CTL_ADD, socket, &event);
    return 0;
}

static int onTimer(CURLM* multi, long timeoutMs, void* user)
{
    (void)multi;
    struct Loop* loop = user;
    loop->dueMs = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
    return 0;
}

// Each ended request's session sends its next one after the pause.
static void collect(struct Loop* loop)
{
    int left = 0;
    CURLMsg* message;
    while ((message = curl_multi_info_read(loop->multi, &left))) {
        if (message->msg != CURLMSG_DONE)
            continue;
        struct Session* session = NULL;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, (char**)&session);
        curl_multi_remove_handle(loop->multi, message->easy_handle);
        if (message->data.result != CURLE_OK)
            fprintf(stderr, "curl_loop: %s\n", curl_easy_strerror(message->data.result));
        if (!session->referred) {
            curl_easy_setopt(session->easy, CURLOPT_HTTPHEADER, referredHeaders);
            session->referred = 1;
        }
        // Without a pause the next request goes at once: no clock read, no scan of the sessions.
        if (pauseMs == 0)
            curl_multi_add_handle(loop->multi, session->easy);
        else
            session->dueMs = nowMs() + pauseMs;
    }
}

// Sends the requests that are due; returns when the next one is (-1: none waits).
static long long sendDue(struct Loop* loop)
{
    if (pauseMs == 0)
        return -1; // each request went as the one before ended (collect)
    const long long now = nowMs();
    long long next = -1;
    for (int i = 0; i < loop->sessions; ++i) {
        struct Session* session = &loop->session[i];
        if (session->dueMs < 0)
            continue;
        if (session->dueMs <= now) {
            session->dueMs = -1;
            curl_multi_add_handle(loop->multi, session->easy);
        } else if (next < 0 || session->dueMs < next) {
            next = session->dueMs;
        }
    }
    return next;
}

static void* run(void* user)
{
    struct Loop* loop = user;
    int running = 0;
    for (int i = 0; i < loop->sessions; ++i) {
        struct Session* session = &loop->session[i];
        CURL* easy = curl_easy_init();
        CURLSH* share = curl_share_init();
        if (!easy || !share)
            return NULL;
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_URL, url);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(easy, CURLOPT_PRIVATE, (char*)session);
        session->easy = easy;
        session->dueMs = -1;
        curl_multi_add_handle(loop->multi, easy);
    }
    while (nowMs() < endMs) {
        if (loop->dueMs >= 0 && loop->dueMs <= nowMs()) {
            loop->dueMs = -1;
            curl_multi_socket_action(loop->multi, CURL_SOCKET_TIMEOUT, 0, &running);
            collect(loop);
        }
        const long long nextSend = sendDue(loop);
        long long waitMs = endMs - nowMs();
        if (loop->dueMs >= 0 && loop->dueMs - nowMs() < waitMs)
            waitMs = loop->dueMs - nowMs();
        if (nextSend >= 0 && nextSend - nowMs() < waitMs)
            waitMs = nextSend - nowMs();
        struct epoll_event events[64];
        const int count = epoll_wait(loop->epoll, events, 64, waitMs < 0 ? 0 : (int)waitMs);
        for (int i = 0; i < count; ++i) {
            const int action = ((events[i].events & EPOLLIN) ? CURL_CSELECT_IN : 0)
                | ((events[i].events & EPOLLOUT) ? CURL_CSELECT_OUT : 0)
                | ((events[i].events & (EPOLLERR | EPOLLHUP)) ? CURL_CSELECT_ERR : 0);
            curl_multi_socket_action(loop->multi, events[i].data.fd, action, &running);
        }
        collect(loop);
    }
    return NULL;
}

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: curl_loop URL USERS THREADS SECONDS [PAUSE_MS]\n");
        return 2;
    }
    pauseMs = argc == 6 ? atoll(argv[5]) : 0;
    url = argv[1];
    const int users = atoi(argv[2]);
    int threads = atoi(argv[3]);
    const int seconds = atoi(argv[4]);
    if (users < 1 || threads < 1 || seconds < 1 || pauseMs < 0) {
        fprintf(stderr, "curl_loop: USERS, THREADS and SECONDS must be positive, PAUSE_MS not negative\n");
        return 2;
    }
    if (threads > users)
        threads = users;
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return 1;
    headers = curl_slist_append(headers, "User-Agent: Ostrel Web Test Session");
    headers = curl_slist_append(headers, "Accept-Encoding: gzip, deflate");
    if (!headers)
        return 1;
    for (const struct curl_slist* line = headers; line; line = line->next)
        referredHeaders = curl_slist_append(referredHeaders, line->data);
    char* referer = malloc(strlen("Referer: ") + strlen(url) + 1);
    if (!referer)
        return 1;
    strcpy(referer, "Referer: ");
    strcat(referer, url);
    referredHeaders = curl_slist_append(referredHeaders, referer);
    free(referer);
    if (!referredHeaders)
        return 1;
    struct Loop* loops = calloc((size_t)threads, sizeof *loops);
    pthread_t* ids = calloc((size_t)threads, sizeof *ids);
    if (!loops || !ids)
        return 1;
    endMs = nowMs() + seconds * 1000LL;
    for (int i = 0; i < threads; ++i) {
        loops[i].epoll = epoll_create1(EPOLL_CLOEXEC);
        loops[i].dueMs = -1;
        loops[i].multi = curl_multi_init();
        loops[i].sessions = users / threads + (i < users % threads ? 1 : 0);
        loops[i].session = calloc((size_t)loops[i].sessions, sizeof *loops[i].session);
        curl_multi_setopt(loops[i].multi, CURLMOPT_SOCKETFUNCTION, onSocket);
        curl_multi_setopt(loops[i].multi, CURLMOPT_SOCKETDATA, &loops[i]);
        curl_multi_setopt(loops[i].multi, CURLMOPT_TIMERFUNCTION, onTimer);
        curl_multi_setopt(loops[i].multi, CURLMOPT_TIMERDATA, &loops[i]);
        if (loops[i].epoll < 0 || !loops[i].multi || !loops[i].session || pthread_create(&ids[i], NULL, run, &loops[i]) != 0)
            return 1;
    }
    for (int i = 0; i < threads; ++i)
        pthread_join(ids[i], NULL);
    return 0;
}
