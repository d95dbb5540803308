/* The C library's system hooks: standard output goes to the console UART, nothing reads. */
#include <errno.h>
#include <stdint.h>
#include <sys/stat.h>

#include "main.h"

int __io_putchar(int ch)
{
  /* On this little-endian core the address of ch is that of its low byte. The call blocks until
     the byte is sent, for at most 65,535 ms. */
  HAL_UART_Transmit(&huart1, (uint8_t *)&ch, 1, 0xFFFF);
  return ch;
}

int _write(int file, char *ptr, int len)
{
  (void)file;
  for (int i = 0; i < len; i++)
  {
    __io_putchar(*ptr++);
  }
  return len;
}

int _read(int file, char *ptr, int len)
{
  (void)file;
  (void)ptr;
  return len;
}

int _close(int file)
{
  (void)file;
  return -1;
}

int _fstat(int file, struct stat *st)
{
  (void)file;
  /* Presenting a character device, along with _isatty returning 1, makes the C library treat
     output as a terminal. */
  st->st_mode = S_IFCHR;
  return 0;
}

int _isatty(int file)
{
  (void)file;
  return 1;
}

int _lseek(int file, int ptr, int dir)
{
  (void)file;
  (void)ptr;
  (void)dir;
  return 0;
}

int _getpid(void)
{
  return 1;
}

int _kill(int pid, int sig)
{
  (void)pid;
  (void)sig;
  errno = EINVAL;
  return -1;
}

void _exit(int status)
{
  /* _kill only sets errno and returns, so control goes on to the endless loop. */
  _kill(status, -1);
  while (1)
  {
    __NOP();
  }
}
