/* Preloaded into the demo: install_keyboard() finds one keyboard driver,
 * and its init fails, so the library's own failure path runs:
 * install_keyboard() returns -1, keyboard_driver stays NULL and readkey()
 * returns at once. The X driver's init can't be made to fail from
 * outside: it has no failure path. So the X11 driver's list,
 * _xwin_keyboard_driver_list, is replaced:
 * - where the demo links Debian's shared liballeg, which reads the list
 *   through its GOT, by the definition below, found first;
 * - where Allegro is linked into the demo, whose own references to it no
 *   preloaded definition can take over, by writing the failing driver
 *   into the demo's copy of the list, found in its symbol table, before
 *   main() runs. */
#define _GNU_SOURCE
#include <allegro.h>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static int failing_init(void)
{
    return -1;
}

static void unused_exit(void)
{
}

/* install_keyboard() writes the driver's name fields, so not const. */
static KEYBOARD_DRIVER failing_keyboard = {
    AL_ID('F', 'A', 'I', 'L'),
    "failing keyboard",
    "failing keyboard",
    "failing keyboard",
    FALSE,
    failing_init,
    unused_exit,
    NULL, NULL, NULL, NULL, NULL, NULL, NULL,
};

_DRIVER_INFO _xwin_keyboard_driver_list[] = {
    {AL_ID('F', 'A', 'I', 'L'), &failing_keyboard, TRUE},
    {0, NULL, 0},
};

/* The first object dl_iterate_phdr() reports is the program itself. */
static int note_program_base(struct dl_phdr_info *info, size_t size, void *base)
{
    (void)size;
    *(ElfW(Addr) *)base = info->dlpi_addr;
    return 1;
}

/* The program's own definition of `name`, from its symbol table; NULL
 * if it has none (Allegro is a shared library) or it is stripped. */
static void *program_symbol(const char *name)
{
    void *found = NULL;
    ElfW(Addr) base = 0;
    struct stat st;
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    if (fstat(fd, &st) == 0 && (size_t)st.st_size > sizeof(ElfW(Ehdr))) {
        const unsigned char *file = mmap(NULL, st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (file != MAP_FAILED) {
            const ElfW(Ehdr) *header = (const ElfW(Ehdr) *)file;
            const ElfW(Shdr) *sections = (const ElfW(Shdr) *)(file + header->e_shoff);
            int i;
            dl_iterate_phdr(note_program_base, &base);
            for (i = 0; i < header->e_shnum && !found; i++) {
                const ElfW(Sym) *symbols;
                const char *names;
                size_t j, count;
                if (sections[i].sh_type != SHT_SYMTAB)
                    continue;
                symbols = (const ElfW(Sym) *)(file + sections[i].sh_offset);
                names = (const char *)(file + sections[sections[i].sh_link].sh_offset);
                count = sections[i].sh_size / sizeof(ElfW(Sym));
                for (j = 0; j < count; j++)
                    if (symbols[j].st_shndx != SHN_UNDEF && strcmp(names + symbols[j].st_name, name) == 0) {
                        found = (void *)(base + symbols[j].st_value);
                        break;
                    }
            }
            munmap((void *)file, st.st_size);
        }
    }
    close(fd);
    return found;
}

__attribute__((constructor)) static void replace_the_programs_list(void)
{
    _DRIVER_INFO *list = program_symbol("_xwin_keyboard_driver_list");
    if (list)
        list[0] = _xwin_keyboard_driver_list[0];
}
