/* Forced into every C++ file of the Linux release (cmake/musl-x86_64.cmake):
 * GCC's libstdc++ headers, configured for glibc, compiled against musl's C
 * library. Its stream and locale headers (which the face detector's library
 * includes) name a few things only glibc's headers declare: the locale type
 * under its glibc name, the bits of glibc's character class table (the same
 * layout musl's __ctype_b_loc gives, for glibc's programs), and the
 * clock-taking lock functions. Declared here, they are only named: nothing
 * in the program calls them. src/platform/musl_runtime.cpp supplies the
 * names libstdc++'s and libgcc's archives do call. */
#include <locale.h>
#include <pthread.h>
#include <time.h>
typedef locale_t __locale_t;
#define tvn_glibc_class_bit(bit) ((bit) < 8 ? ((1 << (bit)) << 8) : ((1 << (bit)) >> 8))
enum {
  _ISupper = tvn_glibc_class_bit(0), _ISlower = tvn_glibc_class_bit(1), _ISalpha = tvn_glibc_class_bit(2),
  _ISdigit = tvn_glibc_class_bit(3), _ISxdigit = tvn_glibc_class_bit(4), _ISspace = tvn_glibc_class_bit(5),
  _ISprint = tvn_glibc_class_bit(6), _ISgraph = tvn_glibc_class_bit(7), _ISblank = tvn_glibc_class_bit(8),
  _IScntrl = tvn_glibc_class_bit(9), _ISpunct = tvn_glibc_class_bit(10), _ISalnum = tvn_glibc_class_bit(11)
};
#ifdef __cplusplus
extern "C" {
#endif
int pthread_cond_clockwait(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
int pthread_mutex_clocklock(pthread_mutex_t*, clockid_t, const struct timespec*);
int pthread_rwlock_clockrdlock(pthread_rwlock_t*, clockid_t, const struct timespec*);
int pthread_rwlock_clockwrlock(pthread_rwlock_t*, clockid_t, const struct timespec*);
#ifdef __cplusplus
}
#endif
