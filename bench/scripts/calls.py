def f(a, b, c):
    return a + b + c
def main():
    s = 0
    for i in range(3000000):
        s = f(i, 1, 2)
    print(s)
main()
