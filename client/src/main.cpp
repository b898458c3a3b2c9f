// The program's entry point: hands over to the application shell.
int WinMain();

int main()
{
    return WinMain();
}
