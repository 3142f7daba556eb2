/* CPU-bound 68000 workload for the core benchmark: checksums, sorting, string and
 * memory copies, divides and calls. Built with -m68000 -O2 -ffreestanding -nostdlib;
 * Debian's libgcc is a 68020 build, so the 32-bit multiply and divide helpers that
 * gcc calls are written out here on MULU and shifts. */

typedef unsigned int u32;
typedef int s32;
typedef unsigned short u16;
typedef unsigned char u8;

/* MULU multiplies only the low words and yields the full 32-bit product, so b's high half needs no
   mask. */
static inline u32 mulu16(u32 a, u32 b) {
    u32 r = a & 0xFFFF;
    __asm__("mulu.w %1,%0" : "+d"(r) : "d"(b));
    return r;
}

/* The high halves' product would land 32 bits up and drop out, so three products suffice. For
   0x00010002 * 0x00030004 the low product is 8 and the cross products 4 + 6 go up 16 bits, giving
   0x000A0008. */
u32 __mulsi3(u32 a, u32 b) {
    return mulu16(a, b) + ((mulu16(a >> 16, b) + mulu16(a, b >> 16)) << 16);
}

static u32 udivmod(u32 n, u32 d, u32* rem) {
    u32 q = 0, r = 0;
    /* A zero divisor returns all ones with n as remainder, and DIVU's zero-divide exception is
       never taken. */
    if (d == 0) { *rem = n; return 0xFFFFFFFFu; }
    /* With d = 5, n = 0x4FFFF gives 0xFFFF and passes, while n = 0x50000 needs 0x10000 and goes to
       the loop. */
    if ((d >> 16) == 0 && (n >> 16) < d) {
        /* One DIVU does it when the quotient fits in 16 bits. */
        u32 v = n;
        __asm__("divu.w %1,%0" : "+d"(v) : "d"((u16)d));
        *rem = v >> 16;
        return v & 0xFFFF;
    }
    /* Long division, one bit of n per turn from the top; r is below d again after each turn. */
    for (int i = 31; i >= 0; --i) {
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) { r -= d; q |= 1u << i; }
    }
    *rem = r;
    return q;
}
u32 __udivsi3(u32 n, u32 d) { u32 r; return udivmod(n, d, &r); }
u32 __umodsi3(u32 n, u32 d) { u32 r; udivmod(n, d, &r); return r; }
s32 __divsi3(s32 n, s32 d) {
    /* The quotient truncates toward zero: -7 / 2 divides 7 by 2 and negates 3. */
    int neg = (n < 0) ^ (d < 0);
    u32 r, q = udivmod(n < 0 ? -(u32)n : (u32)n, d < 0 ? -(u32)d : (u32)d, &r);
    return neg ? -(s32)q : (s32)q;
}
s32 __modsi3(s32 n, s32 d) {
    u32 r;
    udivmod(n < 0 ? -(u32)n : (u32)n, d < 0 ? -(u32)d : (u32)d, &r);
    /* The remainder takes the sign of n, so -7 % 2 is -1. */
    return n < 0 ? -(s32)r : (s32)r;
}

void* memcpy(void* dst, const void* src, u32 n) {
    u8* d = dst;
    const u8* s = src;
    /* The 68000 faults on a long access at an odd address, so longs are used only when both
       pointers are even; the byte loop takes the last 0 to 3 bytes, or all of them. */
    if ((((u32)d | (u32)s) & 1) == 0) {
        u32* dl = (u32*)d;
        const u32* sl = (const u32*)s;
        for (; n >= 4; n -= 4) *dl++ = *sl++;
        d = (u8*)dl;
        s = (const u8*)sl;
    }
    while (n--) *d++ = *s++;
    return dst;
}
void* memset(void* dst, int c, u32 n) {
    u8* d = dst;
    while (n--) *d++ = (u8)c;
    return dst;
}
static u32 my_strlen(const char* s) {
    const char* p = s;
    while (*p) ++p;
    return p - s;
}
static char* my_strcpy(char* d, const char* s) {
    char* r = d;
    while ((*d++ = *s++) != 0) {}
    return r;
}
static int my_strcmp(const char* a, const char* b) {
    while (*a && *a == *b) { ++a; ++b; }
    return (u8)*a - (u8)*b;
}

static u32 crc_table[256];
static u8 buffer[4096];
static u32 numbers[512];
static char strings[8][64];
/* Volatile, so the compiler must keep the stores and the results they need. */
volatile u32 sink;

/* Must run before crc32, which looks up eight bit steps at a time here. */
static void crc_init(void) {
    for (u32 i = 0; i < 256; ++i) {
        u32 c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[i] = c;
    }
}
static u32 crc32(const u8* p, u32 n) {
    u32 c = 0xFFFFFFFFu;
    while (n--) c = crc_table[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}
static u32 adler32(const u8* p, u32 n) {
    u32 a = 1, b = 0;
    while (n--) {
        a += *p++;
        /* One subtraction replaces a modulo: a is at most 65520 + 255 here, and b below at most
           twice 65520. */
        if (a >= 65521) a -= 65521;
        b += a;
        if (b >= 65521) b -= 65521;
    }
    return (b << 16) | a;
}

/* Must not be zero, since xorshift would then return zero forever. */
static u32 seed = 12345;
static u32 xorshift(void) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
}
static u32 lcg(u32 x) { return x * 1103515245u + 12345u; }

static void quicksort(u32* v, int lo, int hi) {
    while (lo < hi) {
        /* The pivot is held by value because the swaps may move its element. */
        u32 pivot = v[(lo + hi) >> 1];
        int i = lo, j = hi;
        while (i <= j) {
            while (v[i] < pivot) ++i;
            while (v[j] > pivot) --j;
            if (i <= j) { u32 t = v[i]; v[i] = v[j]; v[j] = t; ++i; --j; }
        }
        /* Recursing into the shorter side and looping on the longer keeps the stack depth
           logarithmic. */
        if (j - lo < hi - i) { quicksort(v, lo, j); lo = i; }
        else { quicksort(v, i, hi); hi = j; }
    }
}
static void insertion_sort(u16* v, int n) {
    for (int i = 1; i < n; ++i) {
        u16 x = v[i];
        int j = i - 1;
        while (j >= 0 && v[j] > x) { v[j + 1] = v[j]; --j; }
        v[j + 1] = x;
    }
}

/* fib(15) makes 1973 calls, itself included. */
static u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static u32 divides(u32 x) {
    u32 acc = 0;
    for (u32 i = 1; i < 200; ++i) {
        acc += x / i;          /* __udivsi3 */
        acc ^= (x % (i + 7));  /* __umodsi3 */
        /* The divisor runs from 4 to 598, so it is never zero. */
        acc += (s32)(acc - x) / (s32)(i * 3 + 1);
        x = lcg(x);
    }
    return acc;
}

static u32 strings_work(void) {
    static const char* const words[8] = {"Mivoda", "X68000", "Human68k", "MC68000",
                                         "YM2151", "MSM6258", "HD63450", "uPD72065"};
    u32 acc = 0;
    for (int r = 0; r < 8; ++r) {
        for (int i = 0; i < 8; ++i) {
            /* Each round rotates the words by one: with r = 3, slot 0 gets words[3] and slot 5
               wraps to words[0]. */
            my_strcpy(strings[i], words[(i + r) & 7]);
            acc += my_strlen(strings[i]);
        }
        for (int i = 0; i < 7; ++i) acc += my_strcmp(strings[i], strings[i + 1]) & 0xFF;
        /* Copies 512 bytes at steps of 64, so rounds overlap and the last ends at byte 960. */
        memcpy(buffer + 64 * r, strings, sizeof strings);
    }
    return acc;
}

void asm_mix(void);

void workload(void) {
    crc_init();
    u32 round = 0;
    /* Never returns; the caller's cycle budget ends the run. */
    for (;;) {
        for (u32 i = 0; i < sizeof buffer; ++i) buffer[i] = (u8)xorshift();
        sink = crc32(buffer, sizeof buffer);
        sink = adler32(buffer, sizeof buffer);
        for (int i = 0; i < 512; ++i) numbers[i] = xorshift();
        quicksort(numbers, 0, 511);
        /* Sorts the first 100 longs as 200 separate words, so numbers no longer holds the same
           values afterwards. */
        insertion_sort((u16*)numbers, 200);
        sink = strings_work();
        sink = divides(round * 7919u + 1);
        sink = fib(15);
        memset(buffer, (int)round, sizeof buffer);
        memcpy(buffer + 1024, buffer, 2048);
        asm_mix();
        ++round;
    }
}
