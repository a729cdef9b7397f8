# The peer of sqlite_params_function.kvn: sqlite_params.py with its work inside a function.
from rows_table import begin_rows_table, print_summary


def main():
    cursor = begin_rows_table()
    for i in range(1, 100001):
        cursor.execute("insert into rows values(?, ?, ?)", (i, "name " + str(i), i / 4))
    cursor.execute("commit")
    print_summary(cursor)


main()
